#include "app/ClientEnvironment.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "app/CommandLine.h"
#include "common/ClientNames.h"
#include "common/RunLog.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "settings/Updater_Params.h"
#include "update/RunStop.h"
#include "ui/Application.h"
#include "versioninfo/VersionInfoBuilder.h"

namespace {

// A private registry, runtime folder and log folder for each test.
class ClientEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(FHome.Path().c_str(), 0700);
    InitLogFolder();
  }
  void TearDown() override {
    FreeClientEnvironment();
    LogSuffix.clear();
  }

  // Runs the check in a child process, so that the signal it sends itself and the
  // environment it sets up stay out of the test program; the child must end
  // normally with the check passed.
  static void ExpectInChild(const std::function<bool()>& ACheck) {
    pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) _exit(ACheck() ? 0 : 1);
    int Status = 0;
    waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
  }

  // Runs the set-up with these switches and a client program file in the folder.
  void Setup(std::vector<std::string> ASwitches, const std::string& AClientExe = "") {
    CommandLineSwitches() = TCommandLineSwitches(std::move(ASwitches));
    SetupClientEnvironment(AClientExe.empty() ? FHome / "none/MainController.exe" : AClientExe);
  }

  // An ELF stand-in of the client carrying a version block (a copy of /bin/true).
  std::string MakeClient(uint16_t AMajor, uint16_t AMinor) {
    TVersionInfoData Data;
    Data.FileVersion = {AMajor, AMinor, 0, 457};
    WriteFile(FHome / "block.bin", BuildVersionBlock(Data));
    std::string Exe = FHome / "MainController.exe";
    std::string Out;
    EXPECT_EQ(RunCommand("cp /bin/true " + Exe + " && objcopy --add-section .versioninfo=" + FHome / "block.bin" +
                             " " + Exe + " 2>&1",
                         &Out),
              0)
        << Out;
    return Exe;
  }

  TTempDir FHome;
  TEnvGuard FConfig{"XDG_CONFIG_HOME", FHome / "config"};
  TEnvGuard FData{"XDG_DATA_HOME", FHome / "data"};
  TEnvGuard FRuntime{"XDG_RUNTIME_DIR", FHome.Path()};
};

TEST_F(ClientEnvironmentTest, NamesFollowTheSwitches) {
  struct Case {
    std::vector<std::string> Switches;
    const char* Prefix;
    const char* RegName;
    const char* Root;
    const char* Mutex;
    const char* Log;
  };
  const Case Cases[] = {
      {{}, "", "", "\\Software\\Orvel\\ClientUpdater\\", "Orvel Soft Mutex: ClientUpdater_", "NerimBoot.log"},
      {{"/PREFIX:A"}, "A", "A", "\\Software\\Orvel\\ClientUpdater\\A\\", "Orvel Soft Mutex: ClientUpdater_A",
       "NerimBoot_A.log"},
      {{"/prefix:A", "/REGNAME:R"}, "A", "A_R", "\\Software\\Orvel\\ClientUpdater\\A_R\\",
       "Orvel Soft Mutex: ClientUpdater_A", "NerimBoot_A.log"},
      {{"/REGNAME:R"}, "", "R", "\\Software\\Orvel\\ClientUpdater\\R\\", "Orvel Soft Mutex: ClientUpdater_",
       "NerimBoot.log"},
      {{"/PREFIX:A\\B"}, "A\\B", "A\\B", "\\Software\\Orvel\\ClientUpdater\\A\\B\\",
       "Orvel Soft Mutex: ClientUpdater_A_B", "NerimBoot_A\\B.log"},
  };
  for (const Case& C : Cases) {
    Setup(C.Switches);
    EXPECT_EQ(ClientPrefix, C.Prefix);
    EXPECT_EQ(RegName, C.RegName);
    EXPECT_EQ(RegistryRoot, C.Root);
    EXPECT_EQ(ClientMutexName, C.Mutex);
    EXPECT_EQ(LogFileName(), C.Log);
  }
}

TEST_F(ClientEnvironmentTest, SettingsFileDefaultsToTheProgramFolder) {
  Setup({});
  EXPECT_EQ(ConnectionIniPath, GetModuleFileName().substr(0, GetModuleFileName().rfind('/')) + "/Nerim2Clnt.ini");
  Setup({"/INI:/etc/client/other.ini"});
  EXPECT_EQ(ConnectionIniPath, "/etc/client/other.ini");
}

TEST_F(ClientEnvironmentTest, RegistryRootCarriesTheClientVersion) {
  std::string Client = MakeClient(3, 12);
  Setup({"/PREFIX:A"}, Client);
  EXPECT_EQ(RegistryRoot, "\\Software\\Orvel\\ClientUpdater\\3.12_A\\");
  Setup({}, Client);
  EXPECT_EQ(RegistryRoot, "\\Software\\Orvel\\ClientUpdater\\3.12\\");
  // The parameters were loaded below the new root.
  EXPECT_TRUE(TRegistryStore(TRegHive::CurrentUser).KeyExists("Software\\Orvel\\ClientUpdater\\3.12\\Updater"));
}

// Fills a settings tree with a value of every type and a subkey.
void WriteSettings(TRegistryStore& AStore, const std::string& ARoot, const std::string& AMark) {
  auto Key = AStore.OpenKey(ARoot + "Updater", true, false);
  Key->WriteString("Path", AMark);
  Key->WriteInteger("UpdateKind", 1);
  Key->WriteExpandString("Expand", "%HOME%");
  Key->WriteBinaryData("Bin", {0, 1, 2, 255});
  AStore.OpenKey(ARoot + "Updater\\Sub\\Deeper", true, false)->WriteString("", AMark);
}

TEST_F(ClientEnvironmentTest, SettingsOfTheLastTwoMinorVersionsAreCarriedOverOnce) {
  const std::string Base = "\\Software\\Orvel\\ClientUpdater\\";
  struct Case {
    int Major, Minor;
    std::vector<std::string> Existing;  // versions whose settings exist
    const char* Copied;                 // the version that lands in the new root, "" for none
  };
  const Case Cases[] = {
      {3, 12, {"3.11", "3.10"}, "3.11"}, {3, 12, {"3.10"}, "3.10"}, {3, 12, {"3.9"}, ""},
      {3, 12, {"3.12", "3.11"}, "3.12"},  // an existing key is never overwritten
      {3, 0, {}, ""},                     {3, 1, {"3.0"}, "3.0"}, {3, 1, {}, ""},
  };
  for (const Case& C : Cases) {
    TRegistryStore Store(TRegHive::CurrentUser);
    Store.DeleteKey("Software");
    for (const std::string& V : C.Existing) WriteSettings(Store, Base + V + "\\", V);
    TClientVersion Version{true, C.Major, C.Minor};
    std::string Root = MakeRegistryRoot(Version, "");
    CarryOverSettings(Version, "", Root);
    std::string Label = std::to_string(C.Major) + "." + std::to_string(C.Minor);
    if (std::string(C.Copied).empty()) {
      EXPECT_FALSE(Store.KeyExists(Root)) << Label;
      continue;
    }
    auto Key = Store.OpenKey(Root + "Updater", false, true);
    ASSERT_TRUE(Key) << Label;
    EXPECT_EQ(Key->ReadString("Path"), C.Copied) << Label;
    EXPECT_EQ(Key->ReadInteger("UpdateKind"), 1);
    EXPECT_EQ(Key->ReadValue("Expand"), TRegValue::ExpandString("%HOME%"));
    EXPECT_EQ(Key->ReadBinaryData("Bin"), (std::vector<uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(Store.OpenKey(Root + "Updater\\Sub\\Deeper", false, true)->ReadString(""), C.Copied) << Label;
    // The source stays where it was.
    for (const std::string& V : C.Existing) EXPECT_TRUE(Store.KeyExists(Base + V + "\\Updater")) << Label;
  }
}

TEST_F(ClientEnvironmentTest, ClientRunningWhileAnotherProcessHoldsTheMutex) {
  Setup({"/PREFIX:P"});
  EXPECT_FALSE(IsClientRunning(false));
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  pid_t Child = fork();
  if (Child == 0) {
    char Byte = IsClientRunning(true) ? 0 : 1;  // takes the mutex
    if (write(Ready[1], &Byte, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char Byte = 0;
  ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
  ASSERT_EQ(Byte, 1);
  EXPECT_TRUE(IsClientRunning(false));
  CommandLineSwitches() = TCommandLineSwitches({"/PREFIX:P", "/INSTANCE"});
  EXPECT_FALSE(IsClientRunning(false));
  CommandLineSwitches() = TCommandLineSwitches({"/PREFIX:P"});
  kill(Child, SIGKILL);
  waitpid(Child, nullptr, 0);
  EXPECT_FALSE(IsClientRunning(false));
  close(Ready[0]);
  close(Ready[1]);
}

TEST_F(ClientEnvironmentTest, EndOfSessionLogsAndEndsTheMessageLoop) {
  ExpectInChild([this] {
    int Callbacks = 0;
    CommandLineSwitches() = TCommandLineSwitches();
    SetupClientEnvironment(FHome / "MainController.exe", [&] { ++Callbacks; });
    Application().SetMainWindowShown(true);
    kill(getpid(), SIGTERM);
    Application().Run();  // returns once the signal has ended the loop
    return Callbacks == 1 && Application().Terminated();
  });
  std::string Log = ReadFile(LogFolder + "NerimBoot.log");
  size_t Signal = Log.find(" System shutdown signal received.\r\n");
  size_t Quitted = Log.find(" ClientUpdater Client  successfully quitted.\r\n");  // the test program has no version
  EXPECT_NE(Signal, std::string::npos) << Log;
  EXPECT_NE(Quitted, std::string::npos) << Log;
  EXPECT_LT(Signal, Quitted);
}

// During an automatic run the end of the session asks the run to stop, and the
// process says it has quitted only once the run has ended.
TEST_F(ClientEnvironmentTest, EndOfSessionDuringAnAutomaticRunQuitsOnlyWhenTheRunEnds) {
  const std::string Quitted = " successfully quitted.\r\n";
  ExpectInChild([&] {
    CommandLineSwitches() = TCommandLineSwitches();
    SetupClientEnvironment(FHome / "MainController.exe");
    bool StopAsked = false, QuittedDuringTheRun = true;
    {
      TAutomaticRunScope Run;
      kill(getpid(), SIGTERM);
      Application().ProcessMessages();
      StopAsked = RunStopRequested();
      QuittedDuringTheRun = ReadFile(LogFolder + "NerimBoot.log").find(Quitted) != std::string::npos;
      WriteLog("run ended");
    }
    return StopAsked && !QuittedDuringTheRun;
  });
  std::string Log = ReadFile(LogFolder + "NerimBoot.log");
  size_t Signal = Log.find(" System shutdown signal received.\r\n");
  size_t RunEnded = Log.find(" run ended\r\n");
  size_t Quit = Log.find(Quitted);
  EXPECT_LT(Signal, RunEnded) << Log;
  EXPECT_LT(RunEnded, Quit) << Log;
  EXPECT_NE(Quit, std::string::npos) << Log;
}

// A settings store that SQLite cannot read would fail this run and every later one:
// it is kept aside, the log says where, and the settings start from the defaults.
TEST_F(ClientEnvironmentTest, ADamagedSettingsStoreIsSetAsideAndTheDefaultsServe) {
  const std::string Db = FHome / "config/Orvel/registry.db";
  std::filesystem::create_directories(FHome / "config/Orvel");
  WriteFile(Db, "these bytes are no database " + std::string(4000, '\x01'));
  Setup({"/PREFIX:D"});
  std::vector<std::string> Lines = LogLines(ReadFile(LogFolder + "NerimBoot_D.log"));
  ASSERT_EQ(Lines.size(), 1u);
  const std::string Head = "Хранилище настроек повреждено и сохранено как " + Db + ".corrupt-";
  EXPECT_EQ(Lines[0].rfind(Head, 0), 0u) << Lines[0];
  std::string Aside = Lines[0].substr(Head.size() - std::string(".corrupt-").size() - Db.size());
  Aside = Aside.substr(0, Aside.find(';'));
  EXPECT_EQ(ReadFile(Aside), "these bytes are no database " + std::string(4000, '\x01'));
  // The new store holds the parameters, which start from the defaults.
  EXPECT_TRUE(TRegistryStore(TRegHive::CurrentUser).KeyExists("Software\\Orvel\\ClientUpdater\\D\\Updater"));
  EXPECT_EQ(UpdaterParams().Get_UpdateKind(), 3);  // the server's default
  Setup({"/PREFIX:D"});  // a sound store is left as it is
  EXPECT_EQ(LogLines(ReadFile(LogFolder + "NerimBoot_D.log")).size(), 1u);
}

}  // namespace
