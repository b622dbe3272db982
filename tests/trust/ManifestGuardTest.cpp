/*
 * Checks how TManifestGuard decides whether to trust an update manifest, and how it then judges
 * files against it. Release builds a manifest text, FKey signs it and Accept checks signature,
 * expiry and serial number. A guard must accept a manifest before its file checks can be used.
 * Trusted keys and accepted serials outlive a single guard, so the tests make new guards over the
 * same temporary storage to see what is remembered.
 */
#include "update/ManifestGuard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SigningKey.h"
#include "TestSupport.h"
#include "jobs/NError.h"
#include "platform/Registry.h"
#include "trust/TrustedKeys.h"

namespace {

// Passed to Accept as the current time, so that expiry does not depend on the clock of the machine
// running the tests.
constexpr int64_t Now = 1800000000;  // 2027-01-15

// Both hives in a temporary folder; one signing key.
class ManifestGuardTest : public ::testing::Test {
 protected:
  ManifestGuardTest()
      : FConfig("XDG_CONFIG_HOME", FHome / "config"), FMachine(HklmDatabaseVariable, FHome / "machine.db") {}

  // The sizes and digests belong to the contents "hello" and "grid", which the file tests below
  // supply again. Equal arguments must give equal text, since some callers build the text once to
  // sign and once to check.
  std::string Release(int64_t ASerial, int64_t AExpires) const {
    TUpdateManifest Manifest;
    Manifest.SetSerial(ASerial);
    Manifest.SetExpires(AExpires);
    Manifest.AddFile({"MainController.exe", 5, TSha256::Of("hello")});
    Manifest.AddFile({"Lib\\Grid.ocx", 4, TSha256::Of("grid")});
    return Manifest.Text();
  }
  // Trusts FKey alone and takes the keys directly, without reading them from the registry as
  // ForClient does.
  TManifestGuard Guard(const std::string& AClient = "/clients/one/") const {
    return TManifestGuard({FKey.PublicKey()}, AClient);
  }
  // Accepts the release of the serial with this guard's key, or says why not.
  std::string AcceptText(TManifestGuard& AGuard, const std::string& AText, const std::string& ASignature,
                         int64_t ANow = Now) {
    // Turns a refusal into its message, so that tables can compare outcomes as text. Exceptions
    // other than ENError pass through and fail the test.
    try {
      AGuard.Accept(AText, ASignature, ANow);
      return "accepted";
    } catch (const ENError& E) {
      return E.Message();
    }
  }

  // FHome must stay first: members are built in the order of declaration, and both environment
  // guards take paths inside it. They are also destroyed before it, in reverse order.
  TTempDir FHome;
  TEnvGuard FConfig;
  TEnvGuard FMachine;
  TSigningKey FKey = TSigningKey::Generate();
};

TEST_F(ManifestGuardTest, KeysComeFromTheMachineHiveOnly) {
  // Without a trusted key there is no guard at all, and the caller gets a null pointer rather than
  // an error.
  EXPECT_EQ(TManifestGuard::ForClient("/clients/one/"), nullptr);
  // A key in the user's hive is no trusted key.
  TRegistryStore(TRegHive::CurrentUser).OpenKey(TrustedKeysRegistryKey, true, false)
      ->WriteString("mine", FKey.PublicKey().Base64());
  EXPECT_EQ(TManifestGuard::ForClient("/clients/one/"), nullptr);
  TRegistryStore(TRegHive::LocalMachine).OpenKey(TrustedKeysRegistryKey, true, false)
      ->WriteString("admin", FKey.PublicKey().Base64());
  EXPECT_NE(TManifestGuard::ForClient("/clients/one/"), nullptr);
  // A broken key never turns the checks off.
  TRegistryStore(TRegHive::LocalMachine).OpenKey(TrustedKeysRegistryKey, true, false)->WriteString("broken", "AAAA");
  // The good key "admin" is still there beside the broken one. ForClient must throw all the same,
  // instead of going on with the keys it can read or returning null.
  EXPECT_THROW(TManifestGuard::ForClient("/clients/one/"), ENError);
}

TEST_F(ManifestGuardTest, SignatureSerialAndExpiryDecideAcceptance) {
  const std::string Text = Release(10, Now + 60);
  struct Case {
    const char* What;
    std::string Text;
    std::string Signature;
    int64_t Now;
    const char* Outcome;  // "accepted" or a part of the refusal
  };
  // The changed text carries a signature made for the original, so it fails like a foreign key.
  // The expired row uses exactly the expiry time, Now + 60, which already counts as too late. A
  // correct signature does not excuse a text that cannot be parsed.
  const Case Cases[] = {
      {"unsigned", Text, "", Now, "не подписан"},
      {"another key", Text, TSigningKey::Generate().Sign(Text), Now, "ни одним доверенным ключом"},
      {"changed after signing", Text + "file " + DigestToHex(TSha256::Of("x")) + " 1 x\n", FKey.Sign(Text), Now,
       "ни одним доверенным ключом"},
      {"expired", Text, FKey.Sign(Text), Now + 60, "просрочен"},
      {"signed but malformed", "Updater manifest 1\n", FKey.Sign("Updater manifest 1\n"), Now, "не читается"},
      {"good", Text, FKey.Sign(Text), Now, "accepted"},
  };
  for (const Case& C : Cases) {
    TManifestGuard Checks = Guard();
    std::string Outcome = AcceptText(Checks, C.Text, C.Signature, C.Now);
    EXPECT_NE(Outcome.find(C.Outcome), std::string::npos) << C.What << ": " << Outcome;
    // A refusal must also leave the guard's own state unaccepted, not merely throw.
    EXPECT_EQ(Checks.Accepted(), std::string(C.Outcome) == "accepted") << C.What;
  }
}

TEST_F(ManifestGuardTest, SerialNumbersOnlyGoUpPerClientFolder) {
  TManifestGuard First = Guard();
  EXPECT_EQ(AcceptText(First, Release(10, Now + 60), FKey.Sign(Release(10, Now + 60))), "accepted");
  struct Case {
    const char* Client;
    int64_t Serial;
    bool Accepted;
  };
  // The first client starts at 10, so 9 is refused, while 10 again is allowed and the same release
  // can be applied twice. The second client has its own count and may start at 3. Once 11 is
  // accepted, 10 is refused for the first client.
  const Case Cases[] = {{"/clients/one/", 9, false},
                        {"/clients/one/", 10, true},
                        {"/clients/two/", 3, true},
                        {"/clients/one/", 11, true},
                        {"/clients/one/", 10, false}};
  for (const Case& C : Cases) {
    // A new guard for each row means that the last serial has to come from storage, not from the
    // object.
    TManifestGuard Checks = Guard(C.Client);
    std::string Text = Release(C.Serial, Now + 60);
    std::string Outcome = AcceptText(Checks, Text, FKey.Sign(Text));
    EXPECT_EQ(Outcome == "accepted", C.Accepted) << C.Client << " " << C.Serial << ": " << Outcome;
    if (!C.Accepted) {
      EXPECT_NE(Outcome.find("старее принятого ранее"), std::string::npos) << Outcome;
    }
  }
}

TEST_F(ManifestGuardTest, FilesMustBeListedWithTheirSizeAndDigest) {
  TManifestGuard Checks = Guard();
  std::string Text = Release(1, Now + 60);
  ASSERT_EQ(AcceptText(Checks, Text, FKey.Sign(Text)), "accepted");
  // Names match in any letter case, and a leading backslash is ignored.
  EXPECT_NO_THROW(Checks.CheckContent("MAINCONTROLLER.EXE", 5, TSha256::Of("hello")));
  EXPECT_NO_THROW(Checks.CheckContent("\\lib\\grid.ocx", 4, TSha256::Of("grid")));
  // "hellO" has the right length, so the digest alone gives it away. The next line turns this
  // round, with the right digest and a wrong size.
  EXPECT_THROW(Checks.CheckContent("MainController.exe", 5, TSha256::Of("hellO")), ENError);
  EXPECT_THROW(Checks.CheckContent("MainController.exe", 6, TSha256::Of("hello")), ENError);
  // A name missing from the manifest is refused whatever its size. Removal works the other way: a
  // listed file must stay, and an unlisted one may go.
  EXPECT_THROW(Checks.CheckSize("Nerim2Clnt.ini", 0), ENError);
  EXPECT_THROW(Checks.CheckRemoval("lib\\GRID.ocx"), ENError);
  EXPECT_NO_THROW(Checks.CheckRemoval("Old.dll"));

  WriteFile(FHome / "good", "hello");
  WriteFile(FHome / "forged", "hellO");
  // MatchesFile answers false for a wrong or missing file, where CheckFile throws.
  EXPECT_TRUE(Checks.MatchesFile("MainController.exe", FHome / "good"));
  EXPECT_FALSE(Checks.MatchesFile("MainController.exe", FHome / "forged"));
  EXPECT_FALSE(Checks.MatchesFile("MainController.exe", FHome / "missing"));
  EXPECT_NO_THROW(Checks.CheckFile("MainController.exe", FHome / "good"));
  try {
    Checks.CheckFile("MainController.exe", FHome / "forged");
    // Reached only if CheckFile did not throw. The try block is used instead of EXPECT_THROW
    // because the message is examined too: it has to name the file and the failed check.
    ADD_FAILURE() << "a forged file passed";
  } catch (const ENError& E) {
    EXPECT_NE(E.Message().find("MainController.exe"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("SHA-256"), std::string::npos) << E.Message();
  }
}

// A staged file that the manifest refuses goes at once; one that matches stays for
// the commit or the next run.
TEST_F(ManifestGuardTest, ARefusedStagedFileGoesAndAMatchingOneStays) {
  TManifestGuard Checks = Guard();
  std::string Text = Release(1, Now + 60);
  ASSERT_EQ(AcceptText(Checks, Text, FKey.Sign(Text)), "accepted");
  struct Case {
    const char* Key;
    const char* Contents;
    bool Kept;
  };
  // The refused contents differ from "hello" in one letter, in length, or by being empty. Evil.dll
  // has contents that would suit another entry, but its own name is not listed.
  const Case Cases[] = {
      {"MainController.exe", "hello", true},  {"MainController.exe", "hellO", false},
      {"MainController.exe", "hello!", false}, {"MainController.exe", "", false},
      {"Lib\\Grid.ocx", "grid", true},        {"Evil.dll", "hello", false},
  };
  for (const Case& C : Cases) {
    // The path is the same for each row, so the file has to be written anew after a refusal
    // removed it.
    std::string Staged = FHome / "staged.~new";
    WriteFile(Staged, C.Contents);
    bool Passed = true;
    try {
      Checks.CheckStagedFile(C.Key, Staged);
    } catch (const ENError&) {
      Passed = false;
    }
    EXPECT_EQ(Passed, C.Kept) << C.Key << " " << C.Contents;
    // Refusal and removal must go together: a file that is refused but left behind fails here, and
    // so does one that passes but disappears.
    EXPECT_EQ(std::filesystem::exists(Staged), C.Kept) << C.Key << " " << C.Contents;
  }
}

TEST_F(ManifestGuardTest, ManifestNamesAreTheRootsOnly) {
  // The signature file counts as a manifest name too. Case and a leading backslash are ignored,
  // but a folder in front, an extra character or a missing one makes it an ordinary name.
  for (const char* Name : {"update.manifest", "\\UPDATE.MANIFEST", "update.manifest.sig"})
    EXPECT_TRUE(TManifestGuard::IsManifestName(Name)) << Name;
  for (const char* Name : {"sub\\update.manifest", "update.manifest2", "update.manifes", ""})
    EXPECT_FALSE(TManifestGuard::IsManifestName(Name)) << Name;
}

}  // namespace
