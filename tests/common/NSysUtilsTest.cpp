/*
 * Fixes the exact results of date, path, text, checksum and list helpers, mostly by running tables
 * of inputs and expected outputs through one call. For dates, writing, reading and refusing are
 * settled by example before random values go through both directions. The tests share no state, so
 * their order does not matter.
 */
#include "common/NSysUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "TestSupport.h"
#include "platform/SysExceptions.h"

namespace {

TDateTime At(int Y, int Mo, int D, int H, int Mi, int S, int Ms) {
  return EncodeDate(Y, Mo, D) + EncodeTime(H, Mi, S, Ms);
}

// A zero half is left out, so midnight gives the date alone and a zero date gives the time alone.
// One millisecond past midnight brings back the full form.
TEST(DateTimeText, WritesTheShortestForm) {
  struct Case {
    TDateTime Value;
    const char* Text;
  };
  const Case Cases[] = {
      {0, ""},
      {EncodeDate(2024, 3, 5), "2024-03-05"},
      {EncodeTime(14, 7, 9, 120), "14:07:09.120"},
      {At(2024, 3, 5, 14, 7, 9, 120), "2024-03-05T14:07:09.120"},
      {At(1999, 12, 31, 0, 0, 0, 1), "1999-12-31T00:00:00.001"},
  };
  for (const Case& C : Cases) EXPECT_EQ(DateTimeToText(C.Value), C.Text);
}

// The length selects the format: 0, 10, 12, 21, 23 or 29 characters here. The fraction is a plain
// count, so .5 means 5 ms, not 500, and +03:00 does not shift the value.
TEST(DateTimeText, ReadsEveryAcceptedLength) {
  struct Case {
    const char* Text;
    TDateTime Value;
  };
  const Case Cases[] = {
      {"", 0},
      {"2024-03-05", EncodeDate(2024, 3, 5)},
      {"14:07:09.120", EncodeTime(14, 7, 9, 120)},
      {"2024-03-05T14:07:09.120", At(2024, 3, 5, 14, 7, 9, 120)},
      {"2024-03-05T14:07:09.5", At(2024, 3, 5, 14, 7, 9, 5)},  // milliseconds as an integer
      {"2024-03-05T14:07:09.120+03:00", At(2024, 3, 5, 14, 7, 9, 120)},
      {"2024-03-05 14:07:09.120", At(2024, 3, 5, 14, 7, 9, 120)},  // separators are not examined
  };
  for (const Case& C : Cases) EXPECT_DOUBLE_EQ(TextToDateTime(C.Text), C.Value) << C.Text;
}

TEST(DateTimeText, RefusesOtherLengthsAndImpossibleFields) {
  try {
    TextToDateTime("2024-03-05 14:07:09");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Can not convert string to TDateTime: 2024-03-05 14:07:09");
  }
  // These have accepted lengths, 10, 12 and 23, so the content is what gets refused.
  EXPECT_THROW(TextToDateTime("2024-13-05"), EConvertError);
  EXPECT_THROW(TextToDateTime("24:00:00.000"), EConvertError);
  EXPECT_THROW(TextToDateTime("2024-03-05T14:07:09.1x3"), EConvertError);
}

TEST(DateTimeText, RoundTripsWholeMillisecondsFrom1900To9999) {
  std::mt19937 Random(42);
  // Days stop at 28 so that every month drawn gives a valid date.
  std::uniform_int_distribution<int> Year(1900, 9999), Month(1, 12), Day(1, 28), Hour(0, 23), Minute(0, 59),
      Ms(0, 999);
  for (int I = 0; I < 2000; ++I) {
    TDateTime Value = At(Year(Random), Month(Random), Day(Random), Hour(Random), Minute(Random), Minute(Random),
                         Ms(Random));
    // 1e-9 of a day is about 0.09 ms: far below one millisecond, yet above the spacing of doubles
    // near year 9999, about 4.7e-10.
    EXPECT_NEAR(TextToDateTime(DateTimeToText(Value)), Value, 1e-9) << DateTimeToText(Value);
    EXPECT_EQ(DateTimeToText(TextToDateTime(DateTimeToText(Value))), DateTimeToText(Value));
  }
}

TEST(Paths, NormalizePathCleansSlashesAndTrailingSeparators) {
  struct Case {
    const char* In;
    const char* Out;
  };
  // The leading pair of a UNC path survives while later pairs shrink to one. A trailing separator
  // goes even after a drive, but a lone backslash stays.
  const Case Cases[] = {
      {"", ""},
      {"\\\\srv//share\\\\dir\\\\", "\\\\srv\\share\\dir"},
      {"C:/Client/", "C:\\Client"},
      {"\\", "\\"},
      {"a\\\\\\b", "a\\\\b"},  // three in a row become two
      {"C:\\", "C:"},
      {"Reports/*.frx", "Reports\\*.frx"},
  };
  for (const Case& C : Cases) EXPECT_EQ(NormalizePath(C.In), C.Out) << C.In;
  EXPECT_EQ(AddTrailingBackslash("C:\\x"), "C:\\x\\");
  EXPECT_EQ(AddTrailingBackslash("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(AddTrailingBackslash(""), "");
}

TEST(Texts, LineBreaksSplittingAndAppending) {
  EXPECT_EQ(NormalizeLineBreaks("a\nb\r\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(NormalizeLineBreaks("\n"), "\r\n");
  EXPECT_EQ(NormalizeLineBreaks("abc"), "abc");

  std::string First, Second;
  SplitAtChar(" key = value = x ", '=', First, Second);
  EXPECT_EQ(First, "key");
  EXPECT_EQ(Second, "value = x");
  // With no separator present, Second must lose the "value = x" left by the previous call.
  SplitAtChar("\t lone \r\n", '=', First, Second);
  EXPECT_EQ(First, "lone");
  EXPECT_EQ(Second, "");

  std::string Text;
  AppendWithSeparator(Text, "/UPDATEMODE", " ");
  EXPECT_EQ(Text, "/UPDATEMODE");
  AppendWithSeparator(Text, "", " ");
  EXPECT_EQ(Text, "/UPDATEMODE");
  AppendWithSeparator(Text, "/X", " ");
  EXPECT_EQ(Text, "/UPDATEMODE /X");
}

TEST(Checksum, StandardCrc32OfStreamsAndFiles) {
  TTempDir Dir;
  WriteFile(Dir / "digits", "123456789");
  WriteFile(Dir / "empty", "");
  EXPECT_EQ(FileCRC32(Dir / "digits"), 0xCBF43926u);
  EXPECT_EQ(FileCRC32(Dir / "empty"), 0u);
  EXPECT_EQ(StreamCRC32(nullptr), 0u);
  EXPECT_THROW(FileCRC32(Dir / "missing"), EFOpenError);
}

TEST(Checksum, LargeStreamsAcrossBlocksAndPositionRestored) {
  std::string Data(3 * 1024 * 1024 + 17, '\0');
  // The second term shifts the pattern every 4096 bytes, so neighbouring stretches of that size
  // differ.
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<char>(I * 7 + I / 4096);
  std::istringstream Stream(Data);
  Stream.seekg(12345);
  // The sum covers the stream from its start, not from 12345, or it could not match gzip's value
  // for the whole data.
  uint32_t Whole = StreamCRC32(&Stream);
  EXPECT_EQ(Stream.tellg(), 12345);
  // The same value as the system's gzip (whose trailer holds the CRC-32).
  TTempDir Dir;
  WriteFile(Dir / "data", Data);
  std::string Out;
  // The trailer's last 8 bytes are the CRC and then the length, so od takes only the first 4.
  ASSERT_EQ(RunCommand("gzip -c " + Dir / "data" + " | tail -c 8 | od -An -tu4 -N4", &Out), 0);
  EXPECT_EQ(std::to_string(Whole), Out.substr(Out.find_first_not_of(' '), Out.find('\n') - Out.find_first_not_of(' ')));
}

TEST(NSysUtils, SizeTextGivesWholeMebibytesOrBytesInRussian) {
  struct Case {
    uint64_t Bytes;
    const char* Text;
  };
  // Non-zero multiples of 1 << 20 are shown in МБ. Otherwise the noun follows the last digits: 22
  // takes байта, but 12 and 113 take байт.
  const Case Cases[] = {{32u << 20, "32 МБ"}, {1u << 20, "1 МБ"}, {(1u << 20) + 1, "1048577 байт"},
                        {0, "0 байт"},        {1, "1 байт"},      {2, "2 байта"},
                        {4, "4 байта"},       {5, "5 байт"},      {12, "12 байт"},
                        {22, "22 байта"},     {113, "113 байт"},  {1024, "1024 байта"}};
  for (const Case& C : Cases) EXPECT_EQ(SizeText(C.Bytes), C.Text) << C.Bytes;
}

}  // namespace
// Quotes protect blanks and semicolons, and a doubled quote inside them stands for one. A
// semicolon at either end adds an empty item, while blank text gives no items at all.
TEST(SplitDelimitedText, FollowsTheListRulesOfTheSettings) {
  struct Case {
    const char* Text;
    std::vector<std::string> Items;
  };
  const Case Cases[] = {
      {"a;b", {"a", "b"}},
      {"  a ; b", {"a", "b"}},
      {"C:\\Program Files\\Client", {"C:\\Program", "Files\\Client"}},  // a blank ends an item
      {"\"C:\\Program Files\\Client\";x", {"C:\\Program Files\\Client", "x"}},
      {"\"a;\"\"b\"\"\"", {"a;\"b\""}},
      {";a", {"", "a"}},
      {"a;", {"a", ""}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& C : Cases) EXPECT_EQ(SplitDelimitedText(C.Text, ';'), C.Items) << C.Text;
}
