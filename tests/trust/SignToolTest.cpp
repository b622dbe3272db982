/*
 * Runs the signing tool in the process through RunUpdaterSign and checks its exit codes, its
 * output and the files it writes. The fixture lays out a small release folder; the tests make a
 * key with keygen, sign the folder with manifest and then call verify, with the key given as an
 * argument or stored earlier by trust. In these tests 0 means success, 1 a refused or failed
 * operation and 2 a wrong command line.
 */
#include "SignTool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "TestSupport.h"
#include "platform/Registry.h"

namespace {

class SignToolTest : public ::testing::Test {
 protected:
  SignToolTest() : FMachine(HklmDatabaseVariable, FHome / "machine.db") {
    std::filesystem::create_directories(FHome / "release/Lib");
    WriteFile(FHome / "release/MainController.exe", "client 2\n");
    WriteFile(FHome / "release/Lib/Grid.ocx", "grid 2\n");
    WriteFile(FHome / "release/Old.ocx.~new", "a staged name is no release file\n");
  }
  int Run(const std::vector<std::string>& AArgs) {
    // FOut and FErr are replaced on each run, so they describe the latest command and must be read
    // before the next one.
    std::ostringstream Out, Err;
    int Code = RunUpdaterSign(AArgs, Out, Err);
    FOut = Out.str();
    FErr = Err.str();
    return Code;
  }
  // Makes key.pem and returns the first output line. Call it once per test, because keygen refuses
  // an existing file. EXPECT is used since ASSERT cannot stand in a function that returns a value.
  std::string PublicKey() {
    EXPECT_EQ(Run({"keygen", FHome / "key.pem"}), 0) << FErr;
    return FOut.substr(0, FOut.find('\n'));
  }

  // FHome must stay declared before FMachine, whose initializer builds a path from it.
  TTempDir FHome;
  TEnvGuard FMachine;
  std::string FOut, FErr;
};

TEST_F(SignToolTest, KeygenWritesAPrivateFileAndNeverReplacesOne) {
  std::string Key = PublicKey();
  struct stat St {};
  ASSERT_EQ(stat((FHome / "key.pem").c_str(), &St), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  EXPECT_NE(ReadFile(FHome / "key.pem").find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(Run({"pubkey", FHome / "key.pem"}), 0) << FErr;
  EXPECT_EQ(FOut, Key + "\n");
  EXPECT_EQ(Run({"keygen", FHome / "key.pem"}), 1);
  EXPECT_EQ(Run({"pubkey", FHome / "key.pem"}), 0);
  EXPECT_EQ(FOut, Key + "\n") << "the first key stays";
}

TEST_F(SignToolTest, ReleaseVerifiesUntilItsFolderChanges) {
  std::string Key = PublicKey();
  ASSERT_EQ(Run({"manifest", FHome / "release", "--key", FHome / "key.pem", "--serial", "5", "--expires",
                 "2030-01-01T00:00:00Z"}),
            0)
      << FErr;
  std::string Manifest = ReadFile(FHome / "release/update.manifest");
  EXPECT_NE(Manifest.find("serial 5\nexpires 2030-01-01T00:00:00Z\n"), std::string::npos) << Manifest;
  // "grid 2" and its line feed are 7 bytes; the path is written with a backslash.
  EXPECT_NE(Manifest.find(" 7 Lib\\Grid.ocx\n"), std::string::npos) << Manifest;
  EXPECT_EQ(Manifest.find(".~new"), std::string::npos) << Manifest;
  EXPECT_EQ(Run({"verify", FHome / "release", "--pubkey", Key}), 0) << FErr;

  struct Case {
    const char* What;
    std::function<void()> Change;
    std::function<void()> Undo;
    const char* Problem;
  };
  const std::string Grid = FHome / "release/Lib/Grid.ocx";
  // "grid 3" has the same length as "grid 2", so the size cannot give the change away and the hash
  // must. The missing file is moved out of the release folder, or it would turn up there as an
  // unlisted one.
  const Case Cases[] = {
      {"other bytes", [&] { WriteFile(Grid, "grid 3\n"); }, [&] { WriteFile(Grid, "grid 2\n"); }, "SHA-256 differs"},
      {"another file", [&] { WriteFile(FHome / "release/Extra.dll", "x"); },
       [&] { std::filesystem::remove(FHome / "release/Extra.dll"); }, "Extra.dll: not listed"},
      {"a file missing", [&] { std::filesystem::rename(Grid, FHome / "Grid.ocx"); },
       [&] { std::filesystem::rename(FHome / "Grid.ocx", Grid); }, "Lib\\Grid.ocx: listed, missing"},
  };
  for (const Case& C : Cases) {
    C.Change();
    EXPECT_EQ(Run({"verify", FHome / "release", "--pubkey", Key}), 1) << C.What;
    EXPECT_NE(FErr.find(C.Problem), std::string::npos) << C.What << ": " << FErr;
    // Undo brings back the signed state, so the next case sees its own change alone.
    C.Undo();
  }
  std::string Other;
  RunCommand("openssl ecparam -name prime256v1 -genkey -noout | openssl ec -pubout -outform DER 2>/dev/null | base64 -w0",
             &Other);
  EXPECT_EQ(Run({"verify", FHome / "release", "--pubkey", Other}), 1) << "another key";
}

TEST_F(SignToolTest, TrustWritesTheKeyToTheMachineHiveForVerify) {
  std::string Key = PublicKey();
  ASSERT_EQ(Run({"manifest", FHome / "release", "--key", FHome / "key.pem", "--serial", "1", "--days", "30"}), 0)
      << FErr;
  EXPECT_EQ(Run({"verify", FHome / "release"}), 1) << "no trusted key yet";
  ASSERT_EQ(Run({"trust", Key}), 0) << FErr;
  EXPECT_EQ(Run({"verify", FHome / "release"}), 0) << FErr;
  EXPECT_EQ(Run({"trust", "AAAA"}), 1);
  // Neither --expires nor --days is given, which counts as a wrong command line, like the unknown
  // command below.
  EXPECT_EQ(Run({"manifest", FHome / "release", "--key", FHome / "key.pem", "--serial", "1"}), 2);
  EXPECT_EQ(Run({"sign"}), 2);
}

}  // namespace
