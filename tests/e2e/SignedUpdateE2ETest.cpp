// Signed updates end to end: updater.exe started as the client starts it, with a
// trusted key in a machine hive of the test, against the peer server on loopback
// (from the share it names, or from the server itself). Each attack on the release
// (no or another signature, other bytes, more bytes, files it does not list, an
// older or expired manifest, a manifest of another release) fails the run, leaves
// the client folder as it was, keeps no staged file that the manifest refuses, asks
// the server for no byte past a listed size and starts the client again; a genuine
// release, also
// one signed with the openssl command line, is installed; a forged staged file is
// never installed; without a key a release's manifest changes nothing.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"

namespace {

// CLIENT takes the program, packages, controls, libraries and the files named
// "update.*", so that the manifest and its signature are files of the masks.
const char* const ResourceDescription =
    "<RESOURCELIST><RESOURCE>"
    "<RESOURCE NAME=\"UPDATER\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"UPDATER.EXE\"/></ITEM></RESOURCE>"
    "<RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
    "<ITEM PATH=\"MAINCONTROLLER.EXE\"/><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"*.OCX\"/><ITEM PATH=\"*.DLL\"/>"
    "<ITEM PATH=\"UPDATE.*\"/>"
    "</ITEM></RESOURCE>"
    "</RESOURCE></RESOURCELIST>";

const std::vector<std::string> NotTheClient = {".~new", "Nerim2Clnt.ini", "client-started.txt"};

bool Exists(const std::string& APath) {
  struct stat St {};
  return lstat(APath.c_str(), &St) == 0;
}

// The CRC-32 of zlib.
uint32_t Crc32(const std::string& AData) {
  uint32_t Crc = 0xFFFFFFFFu;
  for (unsigned char Byte : AData) {
    Crc ^= Byte;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

// The prefix and four bytes chosen so that the whole has the CRC-32 ATarget: the
// CRC-32 of the last four bytes is an invertible affine map, solved bit by bit.
std::string ForgeCrc32(const std::string& APrefix, uint32_t ATarget) {
  const std::string Zero = APrefix + std::string(4, '\0');
  const uint32_t Base = Crc32(Zero);
  uint32_t PivotVector[32] = {}, PivotInputs[32] = {};
  for (int Input = 0; Input < 32; ++Input) {
    std::string Flipped = Zero;
    Flipped[APrefix.size() + Input / 8] = static_cast<char>(1 << (Input % 8));
    uint32_t Vector = Crc32(Flipped) ^ Base, Inputs = 1u << Input;
    for (int Bit = 31; Bit >= 0 && Vector; --Bit) {
      if (!(Vector >> Bit & 1)) continue;
      if (!PivotVector[Bit]) {
        PivotVector[Bit] = Vector;
        PivotInputs[Bit] = Inputs;
        break;
      }
      Vector ^= PivotVector[Bit];
      Inputs ^= PivotInputs[Bit];
    }
  }
  uint32_t Want = ATarget ^ Base, Inputs = 0;
  for (int Bit = 31; Bit >= 0; --Bit)
    if (Want >> Bit & 1) {
      Want ^= PivotVector[Bit];
      Inputs ^= PivotInputs[Bit];
    }
  std::string Forged = Zero;
  for (int Byte = 0; Byte < 4; ++Byte) Forged[APrefix.size() + Byte] = static_cast<char>(Inputs >> (8 * Byte));
  return Forged;
}

class SignedUpdateE2ETest : public E2ETest {
 protected:
  struct TKind {
    const char* Name;
    int UpdateKind;  // 1 from the share, 0 from the server
  };
  static constexpr TKind Kinds[] = {{"share", 1}, {"server", 0}};

  void SetUp() override {
    WriteFile(Home("resources.xml"), ResourceDescription);
    ASSERT_EQ(Sign("keygen " + Home("key.pem")), 0);
    FPublicKey = FSignOut.substr(0, FSignOut.find('\n'));
    ASSERT_EQ(RunCommand("openssl ecparam -name prime256v1 -genkey -noout -out " + Home("other.pem") + " 2>&1"), 0);
  }

  // updater-sign with the test's machine hive.
  int Sign(const std::string& AArgs) {
    return RunCommand("UPDATER_HKLM_DB=" + Home("machine.db") + " " UPDATER_SIGN_EXE " " + AArgs + " 2>&1",
                      &FSignOut);
  }
  void Trust() { ASSERT_EQ(Sign("trust " + FPublicKey), 0) << FSignOut; }

  // Release 1 on the client, release 2 in the reference folder (unsigned), and no
  // serial number accepted yet.
  void Releases() {
    std::filesystem::remove_all(Home("reference"));
    std::filesystem::create_directories(Home("reference"));
    for (const auto& Entry : std::filesystem::directory_iterator(Client("")))
      if (Entry.path().filename() != "updater.exe") std::filesystem::remove_all(Entry.path());
    for (const std::string& Folder : {Home("reference"), Client("")})
      ASSERT_NO_FATAL_FAILURE(CopySampleClient(Folder));
    WriteFile(Client("Core.bpl"), "Core package, release 1\n");
    WriteFile(Client("Grid.ocx"), "Grid control, release 1\n");
    WriteFile(Client("Obsolete.bpl"), "a package that release 2 drops\n");
    // Release 1 is older: the share engine tells changes by size and time.
    ASSERT_EQ(RunCommand("touch -d @1700000000 " + Client("Core.bpl") + " " + Client("Grid.ocx")), 0);
    Reference("Core.bpl", "Core package, release 2\n");
    Reference("Grid.ocx", "Grid control, release 2\n");
    std::filesystem::remove_all(Home("config"));
  }
  void SignRelease(int ASerial, const std::string& AExpiry = "--days 30") {
    FSigned.clear();
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Home("reference")))
      if (Entry.is_regular_file())
        FSigned[std::filesystem::relative(Entry.path(), Home("reference")).string()] = ReadFile(Entry.path());
    ASSERT_EQ(Sign("manifest " + Home("reference") + " --key " + Home("key.pem") + " --serial " +
                   std::to_string(ASerial) + " " + AExpiry),
              0)
        << FSignOut;
  }
  void ResignWith(const std::string& AKeyFile) {
    ASSERT_EQ(RunCommand("openssl dgst -sha256 -sign " + AKeyFile + " -out " + Home("reference/update.manifest.sig") +
                         " " + Home("reference/update.manifest") + " 2>&1"),
              0);
  }

  // One run of the kind: its exit code; the log under the prefix.
  int Run(const TKind& AKind, const std::string& APrefix) {
    TAppServerProcess Server;
    std::vector<std::string> Flags = {"--update-type", std::to_string(AKind.UpdateKind), "--resource-description",
                                      Home("resources.xml")};
    if (AKind.UpdateKind == 1) Flags.insert(Flags.end(), {"--share-folder", Home("reference")});
    EXPECT_TRUE(Server.Start(Home("reference"), Flags, Home(APrefix + ".log")));
    WriteSettings(Server.Port());
    std::filesystem::remove(Client("client-started.txt"));
    return RunUpdater("/UPDATEMODE /PREFIX:" + APrefix, FRunOut, "UPDATER_HKLM_DB=" + Home("machine.db"));
  }

  // The run log's refusal line of the prefix, "" when there is none.
  std::string Refusal(const std::string& APrefix) {
    if (!Exists(LogPath(APrefix))) return {};
    for (const std::string& Line : Log(APrefix))
      if (Line.find("Обновление отклонено: ") != std::string::npos) return Line;
    return {};
  }

  // The run log of the prefix, or what the run printed when it left none.
  std::string Shown(const std::string& APrefix) { return Exists(LogPath(APrefix)) ? LogText(APrefix) : FRunOut; }

  void ExpectReleaseTwo(const std::string& AWhat) {
    EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, release 2\n") << AWhat;
    EXPECT_EQ(ReadFile(Client("Grid.ocx")), "Grid control, release 2\n") << AWhat;
    EXPECT_FALSE(Exists(Client("Obsolete.bpl"))) << AWhat;
  }

  // Every staged file of the client folder holds what the last signed release
  // lists for its target.
  void ExpectOnlyListedStagedFiles(const std::string& AWhat) {
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Client(""))) {
      std::string Name = std::filesystem::relative(Entry.path(), Client("")).string();
      if (!Name.ends_with(".~new")) continue;
      auto Listed = FSigned.find(Name.substr(0, Name.size() - 5));
      EXPECT_TRUE(Listed != FSigned.end() && ReadFile(Entry.path()) == Listed->second)
          << AWhat << ": " << Name << " holds what the manifest refuses";
    }
  }

  // The server was asked for no chunk past the size that the last signed release
  // lists for its file.
  void ExpectNoRequestPastListedSizes(const std::string& APrefix, const std::string& AWhat) {
    for (const auto& [Key, Contents] : FSigned)
      for (const std::string& Offset : GetFileOffsets(Home(APrefix + ".log"), "\\" + Key))
        EXPECT_TRUE(Offset == "0" || std::stoll(Offset) < static_cast<long long>(Contents.size()))
            << AWhat << ": " << Key << " asked for from " << Offset << ", " << Contents.size() << " bytes listed";
  }

  std::string FPublicKey;
  std::map<std::string, std::string> FSigned;  // what the last signed release lists
  std::string FSignOut;
  std::string FRunOut;  // what the last run printed
};

TEST_F(SignedUpdateE2ETest, EveryAttackOnTheReleaseFailsTheRunLeavesTheFolderAndStartsTheClient) {
  ASSERT_NO_FATAL_FAILURE(Trust());
  struct Attack {
    const char* Name;
    std::function<void()> Make;  // after Releases()
    const char* Reason;          // in the refusal line of the run log
  };
  const Attack Attacks[] = {
      {"unsigned", [&] { SignRelease(10); std::filesystem::remove(Home("reference/update.manifest.sig")); },
       "update.manifest.sig"},
      {"no manifest",
       [&] {
         SignRelease(10);
         std::filesystem::remove(Home("reference/update.manifest"));
       },
       "нет файла update.manifest"},
      {"another key", [&] { SignRelease(10); ResignWith(Home("other.pem")); }, "ни одним доверенным ключом"},
      {"a listed file with other bytes",
       [&] { SignRelease(10); Reference("Grid.ocx", "Grid control, release X\n"); }, "SHA-256"},
      {"more bytes than listed",
       [&] { SignRelease(10); Reference("Grid.ocx", "Grid control, release 2\nand a payload\n"); }, "Grid.ocx"},
      {"a file the manifest does not list",
       [&] { SignRelease(10); Reference("Evil.dll", "not in the release\n"); }, "нет в манифесте"},
      {"an older serial",
       [&] {
         SignRelease(11);
         ASSERT_EQ(Run(Kinds[0], "first"), 0);  // release 2 with serial 11 accepted
         WriteFile(Client("Grid.ocx"), "Grid control, release 1\n");
         Reference("Grid.ocx", "Grid control, release 2, rebuilt\n");
         SignRelease(10);
       },
       "старее принятого ранее (11)"},
      {"an expired manifest", [&] { SignRelease(10, "--expires 2020-01-01T00:00:00Z"); }, "просрочен"},
      {"a file of release 3 as long as the listed one",
       [&] { SignRelease(10); Reference("Core.bpl", "Core package, release 3\n"); }, "SHA-256"},
      {"a manifest of release 2 with a file of release 3",
       [&] { SignRelease(10); Reference("Core.bpl", "Core package, release 3 with more\n"); }, "Core.bpl"},
  };
  for (const TKind& Kind : Kinds)
    for (const Attack& A : Attacks) {
      std::string What = Kind.Name + std::string(": ") + A.Name;
      ASSERT_NO_FATAL_FAILURE(Releases());
      ASSERT_NO_FATAL_FAILURE(A.Make());
      const std::string Before = TreeSnapshot(Client(""), NotTheClient);
      std::string Prefix = Kind.Name + std::to_string(&A - Attacks);
      EXPECT_EQ(Run(Kind, Prefix), 1) << What << "\n" << FRunOut;
      std::string Line = Refusal(Prefix);
      EXPECT_NE(Line.find(A.Reason), std::string::npos) << What << "\n" << Shown(Prefix);
      EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before) << What;
      ExpectOnlyListedStagedFiles(What);
      if (Kind.UpdateKind == 0) ExpectNoRequestPastListedSizes(Prefix, What);
      EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos) << What;
    }
}

TEST_F(SignedUpdateE2ETest, GenuineReleaseIsInstalledAlsoWhenSignedWithTheOpensslCommandLine) {
  ASSERT_NO_FATAL_FAILURE(Trust());
  for (const TKind& Kind : Kinds)
    for (bool Openssl : {false, true}) {
      std::string What = Kind.Name + std::string(Openssl ? ": openssl" : ": updater-sign");
      std::string Prefix = Kind.Name + std::string(Openssl ? "-openssl" : "-tool");
      ASSERT_NO_FATAL_FAILURE(Releases());
      ASSERT_NO_FATAL_FAILURE(SignRelease(3));
      if (Openssl) {
        ASSERT_NO_FATAL_FAILURE(ResignWith(Home("key.pem")));
      }
      EXPECT_EQ(Run(Kind, Prefix), 0) << What << "\n" << FRunOut;
      EXPECT_EQ(Refusal(Prefix), "") << What;
      ExpectReleaseTwo(What);
      EXPECT_FALSE(Exists(Client("update.manifest"))) << What << ": the manifest is no client file";
      EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos) << What;
      EXPECT_TRUE(LogHasLine(Prefix, "Манифест обновления принят: номер 3")) << Shown(Prefix);
    }
}

TEST_F(SignedUpdateE2ETest, ForgedStagedFileIsNeverInstalled) {
  ASSERT_NO_FATAL_FAILURE(Trust());
  const std::string Genuine = "Grid control, release 2\n";
  for (const TKind& Kind : Kinds) {
    ASSERT_NO_FATAL_FAILURE(Releases());
    ASSERT_NO_FATAL_FAILURE(SignRelease(4));
    // What a planted file needs to be kept without a key: the share's size and time,
    // or the server's CRC-32.
    std::string Forged = Kind.UpdateKind == 1 ? std::string("Grid control, FORGED!!!\n")
                                              : ForgeCrc32("Grid control, forged\n", Crc32(Genuine));
    ASSERT_EQ(Kind.UpdateKind == 1 ? Forged.size() : Crc32(Forged), Kind.UpdateKind == 1 ? Genuine.size() : Crc32(Genuine));
    WriteFile(Client("Grid.ocx.~new"), Forged);
    ASSERT_EQ(RunCommand("touch -r " + Home("reference/Grid.ocx") + " " + Client("Grid.ocx.~new")), 0);
    EXPECT_EQ(Run(Kind, Kind.Name), 0) << Kind.Name << "\n" << FRunOut;
    EXPECT_EQ(ReadFile(Client("Grid.ocx")), Genuine) << Kind.Name;
    EXPECT_FALSE(Exists(Client("Grid.ocx.~new"))) << Kind.Name;
  }
}

TEST_F(SignedUpdateE2ETest, WithoutAKeyTheReleaseIsInstalledAsBefore) {
  for (const TKind& Kind : Kinds) {
    ASSERT_NO_FATAL_FAILURE(Releases());
    ASSERT_NO_FATAL_FAILURE(SignRelease(5));
    ResignWith(Home("other.pem"));  // no key checks it
    EXPECT_EQ(Run(Kind, Kind.Name), 0) << Kind.Name << "\n" << FRunOut;
    EXPECT_EQ(Refusal(Kind.Name), "") << Kind.Name;
    ExpectReleaseTwo(Kind.Name);
  }
}

}  // namespace
