/*
 * Checks the manifest's text format: a header line, the serial, the expiry time in UTC and then
 * one line per file with its SHA-256, size and key. TUpdateManifest::Parse either yields an object
 * that can be searched by key or throws ETrustError, and the tests cover one text it accepts and
 * many it refuses. The time functions that the expiry relies on are tested on their own at the
 * end.
 */
#include "trust/UpdateManifest.h"

#include <gtest/gtest.h>

#include "trust/TrustError.h"

namespace {

const std::string Hash1 = DigestToHex(TSha256::Of("one"));
const std::string Hash2 = DigestToHex(TSha256::Of("two"));
const std::string Head = "Updater manifest 1\nserial 7\nexpires 2027-01-31T12:30:05Z\n";

TEST(UpdateManifestTest, ReadsWhatItWrites) {
  // The key is the rest of the line, so it may hold spaces. A size of 0 beside the hash of "two"
  // is accepted: parsing does not compare the two.
  std::string Text = Head + "file " + Hash1 + " 3 MainController.exe\nfile " + Hash2 + " 0 Lib\\My File.dll\n";
  TUpdateManifest Manifest = TUpdateManifest::Parse(Text);
  EXPECT_EQ(Manifest.Serial(), 7);
  EXPECT_EQ(FormatUtcTime(Manifest.Expires()), "2027-01-31T12:30:05Z");
  ASSERT_EQ(Manifest.Files().size(), 2u);
  // Find ignores case and gives a null pointer for an unknown key, hence the ASSERT before the
  // result is used. The entry keeps the spelling of the manifest.
  ASSERT_NE(Manifest.Find("lib\\my file.DLL"), nullptr);
  EXPECT_EQ(Manifest.Find("lib\\my file.DLL")->Key, "Lib\\My File.dll");
  EXPECT_EQ(Manifest.Find("MainController.exe")->Size, 3);
  EXPECT_EQ(Manifest.Find("MainController.exe")->Sha256, TSha256::Of("one"));
  EXPECT_EQ(Manifest.Find("Other.exe"), nullptr);
  EXPECT_EQ(Manifest.Text(), Text);
}

TEST(UpdateManifestTest, RefusesMalformedText) {
  const std::string File1 = "file " + Hash1 + " 3 a.exe\n";
  struct Case {
    const char* What;
    std::string Text;
  };
  // Head + File1 is the well-formed text that most cases spoil in one place. The zero byte case
  // gives the string's length, 4, since the text would otherwise end at the zero. The large serial
  // has 20 digits, while the largest 64-bit signed number has 19. "a.exe" and "A.EXE" clash
  // because keys are compared without case.
  const Case Cases[] = {
      {"empty", ""},
      {"other header", "Updater manifest 2\nserial 7\nexpires 2027-01-31T12:30:05Z\n" + File1},
      {"no file", Head},
      {"no final line feed", Head + File1.substr(0, File1.size() - 1)},
      {"carriage returns", "Updater manifest 1\r\nserial 7\r\nexpires 2027-01-31T12:30:05Z\r\n" + File1},
      {"zero byte", Head + "file " + Hash1 + " 3 " + std::string("a\0b\n", 4)},
      {"serial missing", "Updater manifest 1\nexpires 2027-01-31T12:30:05Z\n" + File1},
      {"serial negative", "Updater manifest 1\nserial -7\nexpires 2027-01-31T12:30:05Z\n" + File1},
      {"serial leading zero", "Updater manifest 1\nserial 07\nexpires 2027-01-31T12:30:05Z\n" + File1},
      {"serial too large", "Updater manifest 1\nserial 99999999999999999999\nexpires 2027-01-31T12:30:05Z\n" + File1},
      {"expiry local time", "Updater manifest 1\nserial 7\nexpires 2027-01-31T12:30:05\n" + File1},
      {"expiry impossible", "Updater manifest 1\nserial 7\nexpires 2027-02-30T12:30:05Z\n" + File1},
      {"empty line", Head + "\n" + File1},
      {"unknown line", Head + File1 + "size 3 a.exe\n"},
      {"short hash", Head + "file " + Hash1.substr(1) + " 3 a.exe\n"},
      {"size with sign", Head + "file " + Hash1 + " +3 a.exe\n"},
      {"no key", Head + "file " + Hash1 + " 3\n"},
      {"empty key", Head + "file " + Hash1 + " 3 \n"},
      {"duplicate in other case", Head + File1 + "file " + Hash2 + " 3 A.EXE\n"},
      {"parent folder", Head + "file " + Hash1 + " 3 ..\\Nerim2Clnt.ini\n"},
      {"absolute", Head + "file " + Hash1 + " 3 \\etc\\passwd\n"},
      {"drive", Head + "file " + Hash1 + " 3 C:\\x.exe\n"},
      {"slash", Head + "file " + Hash1 + " 3 a/b.exe\n"},
      {"empty part", Head + "file " + Hash1 + " 3 a\\\\b.exe\n"},
      {"control character", Head + "file " + Hash1 + " 3 a\tb.exe\n"},
  };
  for (const Case& C : Cases) EXPECT_THROW(TUpdateManifest::Parse(C.Text), ETrustError) << C.What;
  EXPECT_THROW(TUpdateManifest::Parse(std::string(TUpdateManifest::MaxManifestSize + 1, 'x')), ETrustError);
}

TEST(UpdateManifestTest, UtcTimesRoundTripAndRefuseOtherForms) {
  // Starts at -1 so that the expected 0 proves the function stored a result.
  int64_t Seconds = -1;
  ASSERT_TRUE(ParseUtcTime("1970-01-01T00:00:00Z", Seconds));
  EXPECT_EQ(Seconds, 0);
  ASSERT_TRUE(ParseUtcTime("2024-02-29T23:59:59Z", Seconds));
  // The last second of a leap day: 19782 days of 86400 seconds since 1970, plus 86399.
  EXPECT_EQ(Seconds, 1709251199);
  EXPECT_EQ(FormatUtcTime(Seconds), "2024-02-29T23:59:59Z");
  for (const char* Bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
                          "2024-01-01 00:00:00Z", "2024-01-01T00:00:00+00:00", "24-01-01T00:00:00Z"})
    EXPECT_FALSE(ParseUtcTime(Bad, Seconds)) << Bad;
}

}  // namespace
