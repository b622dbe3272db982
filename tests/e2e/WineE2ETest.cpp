// End-to-end runs of the Windows updater.exe under Wine against the peer server on
// the Linux side of 127.0.0.1: updates from the share and from the server, names
// with Cyrillic letters, the restart of the stand-in client, the settings in the
// registry, one run at a time per client. The Windows build folder comes from
// UPDATER_WINDOWS_BUILD (scripts/test-windows.sh sets it); without it the tests are
// skipped. The runs share the build's Wine prefix, so each test has a /PREFIX of its
// own: its own run log, registry key and mutex.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"
#include "LoopbackPorts.h"

namespace {

// "Z:\tmp\..." for a Linux path: Wine's drive Z is the Linux root.
std::string WinePath(const std::string& APath) {
  std::string Result = "Z:" + APath;
  for (char& C : Result)
    if (C == '/') C = '\\';
  return Result;
}

// The regular files below the folder with the MD5 of each, sorted, but those named
// in AExcluded.
std::string Contents(const std::string& AFolder, const std::vector<std::string>& AExcluded) {
  std::string Sums;
  RunCommand("cd '" + AFolder + "' && find . -type f -exec md5sum {} + | sort -k 2", &Sums);
  std::string Kept;
  for (size_t Start = 0; Start < Sums.size();) {
    size_t End = Sums.find('\n', Start);
    std::string Line = Sums.substr(Start, End - Start);
    std::string Name = Line.substr(Line.find("  ") + 2);
    bool Excluded = Name.starts_with("./.~updater");
    for (const std::string& Skip : AExcluded) Excluded = Excluded || Name == "./" + Skip;
    if (!Excluded) Kept += Line + "\n";
    Start = End == std::string::npos ? Sums.size() : End + 1;
  }
  return Kept;
}

// The client's files: the program, packages and libraries in its folder, and the
// packages of a folder with a Cyrillic name.
const char* const ResourceDescription =
    "<RESOURCELIST><RESOURCE>"
    "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\"><ITEM>"
    "<ITEM PATH=\"MAINCONTROLLER.EXE\"/>"
    "<ITEM PATH=\"*.BPL\"/>"
    "<ITEM PATH=\"*.DLL\"/>"
    "<ITEM PATH=\"Отчёты\\*.BPL\"/>"
    "</ITEM></RESOURCE>"
    "</RESOURCE></RESOURCELIST>";

class WineE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    const char* Build = std::getenv("UPDATER_WINDOWS_BUILD");
    if (Build == nullptr || *Build == '\0')
      GTEST_SKIP() << "UPDATER_WINDOWS_BUILD names no Windows build (scripts/test-windows.sh runs these tests)";
    FBuild = Build;
    std::filesystem::copy_file(FBuild + "/src/app/updater.exe", Client("updater.exe"),
                               std::filesystem::copy_options::overwrite_existing);
    // The client program and the server library (a share holds one) are the same
    // on both sides, so only the update's files differ. The start-up registers the
    // library's classes whatever the transport, so it is a real component library.
    std::filesystem::create_directories(Home("reference"));
    for (const std::string& Folder : {Home("reference"), Client("")}) {
      std::filesystem::copy_file(StandIn(), Folder + "/MainController.exe");
      std::filesystem::copy_file(ServerLibrary(), Folder + "/servintf.dll");
    }
    // The first program under Wine makes the prefix (once) and starts its server.
    ASSERT_EQ(RunCommand(Wine("cmd.exe /c exit 0 >/dev/null 2>&1")), 0);
  }

  std::string StandIn() const { return FBuild + "/tests/e2e/wine/MainController.exe"; }
  // The Windows servintf.dll (over the cross-built omniORB); a build without it has
  // the fake component library of the component tests, which serves the HTTP runs.
  std::string ServerLibrary() const {
    std::string Real = FBuild + "/src/app/servintf.dll";
    return std::filesystem::exists(Real) ? Real : FBuild + "/tests/server/fake_servintf.dll";
  }
  bool HasCorbaLibrary() const { return std::filesystem::exists(FBuild + "/src/app/servintf.dll"); }

  // Nerim2Clnt.ini without a mode: the CORBA transport, its locations from "Server".
  void WriteCorbaSettings(const std::string& AServers, const std::string& AMoreLines = "") {
    WriteFile(Client("Nerim2Clnt.ini"), "[CORBA]\r\nServer=" + AServers + "\r\n" + AMoreLines);
  }

  // Another program holds the file of the client folder for AMs milliseconds, from
  // the moment this returns (it waits for the holder to have the file).
  void HoldFile(const std::string& AName, int AMs) {
    const std::string Ready = Home(AName + ".held");
    std::filesystem::remove(Ready);
    RunCommand(Wine("'" + FBuild + "/tests/e2e/wine/HoldFile.exe' '" + WinePath(Client(AName)) + "' " +
                    std::to_string(AMs) + " '" + WinePath(Ready) + "' >/dev/null 2>&1 &"));
    for (int I = 0; I < 300 && !std::filesystem::exists(Ready); ++I) RunCommand("sleep 0.1");
    ASSERT_TRUE(std::filesystem::exists(Ready)) << AName << " is not held";
  }

  // The shell command that runs a Windows program under Wine in the build's prefix,
  // in the client folder, without a display (a message box would wait for a user).
  std::string Wine(const std::string& AProgramAndArgs) const {
    return "cd '" + Client("") + "' && unset DISPLAY WAYLAND_DISPLAY && bash '" PROJECT_SOURCE_DIR
           "/cmake/wine-run.sh' '" + FBuild + "/wineprefix' " + AProgramAndArgs;
  }

  // The same on the virtual display of the run (UPDATER_XVFB_DISPLAY, which
  // scripts/test-windows.sh starts), in the build's prefix for programs with a
  // display; ended after 300 s at the latest (a window that nobody answers).
  std::string Displayed(const std::string& AProgramAndArgs) const {
    return "cd '" + Client("") + "' && UPDATER_WINE_DISPLAY=1 timeout 300 bash '" PROJECT_SOURCE_DIR "/cmake/wine-run.sh' '" +
           FBuild + "/wineprefix' " + AProgramAndArgs;
  }

  // The peer server over the reference folder: its share (kind 1, named as Wine
  // sees it) or itself (kind 0); the settings file points the client at it.
  void StartServer(TAppServerProcess& AServer, int AUpdateKind, const std::string& ALog,
                   const std::vector<std::string>& AMoreFlags = {}) {
    WriteFile(Home("resources.xml"), ResourceDescription);
    std::vector<std::string> Flags = {"--update-type", std::to_string(AUpdateKind), "--resource-description",
                                      Home("resources.xml")};
    Flags.insert(Flags.end(), AMoreFlags.begin(), AMoreFlags.end());
    if (AUpdateKind == 1) Flags.insert(Flags.end(), {"--share-folder", WinePath(Home("reference"))});
    Flags.insert(Flags.end(), {"--corba-port", "0"});
    ASSERT_TRUE(AServer.Start(Home("reference"), Flags, Home(ALog))) << ReadFile(Home(ALog));
    WriteSettings(AServer.Port());
  }

  // Starts the stand-in as the running client for ASeconds: its Windows process id.
  std::string StartClient(int ASeconds) {
    const std::string PidFile = Home("client.pid");
    std::filesystem::remove(PidFile);
    RunCommand(Wine("'" + StandIn() + "' --wait " + std::to_string(ASeconds) + " '" + WinePath(PidFile) +
                    "' >/dev/null 2>&1 &"));
    for (int I = 0; I < 300 && !std::filesystem::exists(PidFile); ++I) RunCommand("sleep 0.1");
    std::string Pid = ReadFile(PidFile);
    return Pid.substr(0, Pid.find('\n'));
  }

  int RunUpdater(const std::string& AArgs, std::string& AOut) {
    return RunCommand(Wine("updater.exe " + AArgs + " 2>&1"), &AOut);
  }

    // The run logs of the /PREFIX in the roaming application data folders of the
  // prefixes with and without a display (one per user of a prefix; a run writes one
  // of them).
  std::vector<std::filesystem::path> WineLogs(const std::string& APrefix) const {
    std::vector<std::filesystem::path> Logs;
    for (const char* Prefix : {"/wineprefix", "/wineprefix-display"}) {
      if (!std::filesystem::exists(FBuild + Prefix + "/drive_c/users")) continue;
      for (const auto& User : std::filesystem::directory_iterator(FBuild + Prefix + "/drive_c/users"))
        Logs.push_back(User.path() / "AppData/Roaming/ClientUpdater/ClientLog" / ("NerimBoot_" + APrefix + ".log"));
    }
    return Logs;
  }
  std::string WineLog(const std::string& APrefix) const {
    for (const std::filesystem::path& Log : WineLogs(APrefix))
      if (std::filesystem::exists(Log)) return ReadFile(Log);
    return {};
  }
  // The prefix is the build's and outlives the test: an earlier run's log goes.
  void RemoveWineLog(const std::string& APrefix) const {
    for (const std::filesystem::path& Log : WineLogs(APrefix)) std::filesystem::remove(Log);
  }

  // What "reg query <key> /s" prints for a key of the current user, in the prefix
  // without a display or (ADisplayed) in the one of the runs on the display.
  std::string UserKey(const std::string& AKey, bool ADisplayed = false) {
    std::string Out;
    const std::string Query = "reg query 'HKEY_CURRENT_USER\\" + AKey + "' /s 2>&1";
    RunCommand(ADisplayed ? Displayed(Query) : Wine(Query), &Out);
    std::erase(Out, '\r');  // its lines end with CR LF
    return Out;
  }

  std::string FBuild;
};

// Neither side's own files of the run: the settings file names each test's server,
// the stand-in's record, the updater itself.
const std::vector<std::string> NotTheUpdate = {"Nerim2Clnt.ini", "client-started.txt", "updater.exe"};

TEST_F(WineE2ETest, UpdateBringsTheClientLevelAndStartsItAgain) {
  struct Case {
    const char* Name;
    int UpdateKind;  // 1 from the share, 0 from the server
    std::string Setting;  // what the run keeps in the registry
  };
  for (const Case& C : {Case{"wineshare", 1, "Path    REG_SZ    " + WinePath(Home("reference"))},
                        Case{"wineserver", 0, "ServerUpdateKind    REG_DWORD    0x0"}}) {
    SCOPED_TRACE(C.Name);
    Reference("Core.bpl", std::string("Core package, version 2 from the ") + C.Name + "\n");
    Reference("Отчёты/Квартальный отчёт.bpl", "Отчёт, версия 2\n");
    WriteFile(Client("Core.bpl"), "Core package, version 1\n");
    WriteFile(Client("Obsolete.bpl"), "the reference no longer has it\n");
    std::filesystem::remove(Client("client-started.txt"));
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(StartServer(Server, C.UpdateKind, C.Name + std::string(".log")));
    RemoveWineLog(C.Name);
    std::string ClientPid = StartClient(2);
    ASSERT_FALSE(ClientPid.empty());

    std::string Out;
    EXPECT_EQ(RunUpdater("/UPDATEMODE /ROOTPROCESS:" + ClientPid + " /PREFIX:" + C.Name, Out), 0) << Out;

    EXPECT_EQ(Contents(Client(""), NotTheUpdate), Contents(Home("reference"), NotTheUpdate));
    EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos) << WineLog(C.Name);
    std::string Log = WineLog(C.Name);
    EXPECT_NE(Log.find("Update kind: " + std::to_string(C.UpdateKind)), std::string::npos) << Log;
    EXPECT_NE(Log.find("Updater finished"), std::string::npos) << Log;
    std::string Settings = UserKey("Software\\Orvel\\ClientUpdater");
    // The stand-in client has no version: the key is the /PREFIX alone.
    EXPECT_NE(Settings.find("ClientUpdater\\" + std::string(C.Name) + "\\Updater\n    " + C.Setting), std::string::npos)
        << Settings;
  }
}

// Over CORBA: the Windows servintf.dll, copied to the private temporary folder as
// "servintf.dll.!!!", reaches the peer server's CORBA endpoint. The client folder's
// library is an older build of it (same code, other bytes) that the update replaces.
TEST_F(WineE2ETest, CorbaUpdateThroughTheWindowsServerLibrary) {
  if (!HasCorbaLibrary()) GTEST_SKIP() << "the Windows build has no servintf.dll (omniORB for Windows)";
  for (const auto& [Name, UpdateKind] : {std::pair{"winecorbashare", 1}, std::pair{"winecorbaserver", 0}}) {
    SCOPED_TRACE(Name);
    Reference("Core.bpl", std::string("Core package, version 2 from the ") + Name + "\n");
    WriteFile(Client("Core.bpl"), "Core package, version 1\n");
    WriteFile(Client("servintf.dll"), ReadFile(ServerLibrary()) + "an older build\n");
    std::filesystem::remove(Client("client-started.txt"));
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(StartServer(Server, UpdateKind, Name + std::string(".log")));
    WriteCorbaSettings("127.0.0.1:" + std::to_string(Server.CorbaPort()));
    RemoveWineLog(Name);

    std::string Out;
    EXPECT_EQ(RunUpdater(std::string("/UPDATEMODE /PREFIX:") + Name, Out), 0) << Out << WineLog(Name);
    EXPECT_EQ(Contents(Client(""), NotTheUpdate), Contents(Home("reference"), NotTheUpdate)) << WineLog(Name);
    std::string Log = WineLog(Name);
    EXPECT_NE(Log.find("Update kind: " + std::to_string(UpdateKind)), std::string::npos) << Log;
    EXPECT_NE(Log.find("Updater finished"), std::string::npos) << Log;
    EXPECT_EQ(Log.find("HTTP"), std::string::npos) << Log;
  }
}

TEST_F(WineE2ETest, CorbaPassesOverADeadFirstLocation) {
  if (!HasCorbaLibrary()) GTEST_SKIP() << "the Windows build has no servintf.dll (omniORB for Windows)";
  Reference("Core.bpl", "Core package, version 2\n");
  WriteFile(Client("Core.bpl"), "Core package, version 1\n");
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, 0, "server.log"));
  WriteCorbaSettings("127.0.0.1:" + std::to_string(ClosedPort()) + ";127.0.0.1:" + std::to_string(Server.CorbaPort()));
  RemoveWineLog("winecorbadead");
  std::string Out;
  EXPECT_EQ(RunUpdater("/UPDATEMODE /PREFIX:winecorbadead", Out), 0) << Out << WineLog("winecorbadead");
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 2\n");
}

// No location answers: the run ends with the connection failure within the
// configured connect time-out (per location), and the client is started again.
TEST_F(WineE2ETest, CorbaWithNoReachableLocationEndsWithinTheTimeOut) {
  if (!HasCorbaLibrary()) GTEST_SKIP() << "the Windows build has no servintf.dll (omniORB for Windows)";
  const std::string First = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::string Second = "127.0.0.1:" + std::to_string(ClosedPort());
  WriteCorbaSettings(First + ";" + Second, "ConnectTimeout=5\r\nCallTimeout=5\r\n");
  WriteFile(Client("Core.bpl"), "Core package, version 1\n");
  RemoveWineLog("winecorbanone");
  std::filesystem::remove(Client("client-started.txt"));
  auto Start = std::chrono::steady_clock::now();
  std::string Out;
  EXPECT_EQ(RunUpdater("/UPDATEMODE /PREFIX:winecorbanone", Out), 1) << Out;
  // Two locations of 5 seconds each, with generous room for Wine's start.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(90));
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 1\n");
  std::string Log = WineLog("winecorbanone");
  EXPECT_NE(Log.find("Не удалось подключиться к серверу приложения."), std::string::npos) << Log;
  EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos) << Log;
}

TEST_F(WineE2ETest, SecondUpdaterExitsSilentlyWhileTheFirstRuns) {
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, 0, "server.log"));
  RemoveWineLog("winetwice");
  std::string ClientPid = StartClient(8);
  ASSERT_FALSE(ClientPid.empty());
  RunCommand(Wine("updater.exe /UPDATEMODE /ROOTPROCESS:" + ClientPid + " /PREFIX:winetwice >'" +
                  Home("first.out") + "' 2>&1 &"));
  // The first run holds the mutex while it waits for the client to end.
  for (int I = 0; I < 100 && WineLog("winetwice").empty(); ++I) RunCommand("sleep 0.1");
  ASSERT_NE(WineLog("winetwice"), "");

  std::string Out;
  EXPECT_EQ(RunUpdater("/UPDATEMODE /PREFIX:winetwice", Out), 0);
  EXPECT_EQ(Out, "");
  EXPECT_FALSE(std::filesystem::exists(Client("client-started.txt")))  // the first run still waits
      << WineLog("winetwice") << ReadFile(Home("first.out"));

  for (int I = 0; I < 200 && WineLog("winetwice").find("Updater finished") == std::string::npos; ++I)
    RunCommand("sleep 0.1");
  EXPECT_NE(WineLog("winetwice").find("Updater finished"), std::string::npos) << ReadFile(Home("first.out"));
}

// An automatic run on a display: the server's first answer to compare_files is an
// error that may be ignored; the error list asks, the user answers "Да", and the job
// runs again with the error ignored and the update completes.
TEST_F(WineE2ETest, IgnorableServerErrorAnsweredYesRepeatsTheJobToTheEnd) {
  if (std::getenv("UPDATER_XVFB_DISPLAY") == nullptr)
    GTEST_SKIP() << "no virtual display in UPDATER_XVFB_DISPLAY (scripts/test-windows.sh starts one)";
  Reference("Core.bpl", "Core package, version 2\n");
  WriteFile(Client("Core.bpl"), "Core package, version 1\n");
  std::filesystem::remove(Client("client-started.txt"));
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, 0, "server.log", {"--fail", "compare_files=error,count=1"}));
  RemoveWineLog("wineignore");
  const std::string Press = FBuild + "/tests/e2e/wine/press-button.exe";
  RunCommand(Displayed("'" + Press + "' 'Да' 240 >'" + Home("press.out") + "' 2>&1 &"));

  std::string Out;
  EXPECT_EQ(RunCommand(Displayed("updater.exe /UPDATEMODE /PREFIX:wineignore 2>&1"), &Out), 0)
      << Out;
  for (int I = 0; I < 100 && ReadFile(Home("press.out")).empty(); ++I) RunCommand("sleep 0.1");
  EXPECT_NE(ReadFile(Home("press.out")).find("Ошибки при выполнении операции. Игнорировать?"), std::string::npos)
      << ReadFile(Home("press.out"));
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 2\n");
  EXPECT_EQ(ServerLogLines(Home("server.log"), {"action=CLIENTUPDATE.compare_files"}).size(), 2u)
      << ReadFile(Home("server.log"));
  EXPECT_NE(WineLog("wineignore").find("Updater finished"), std::string::npos) << WineLog("wineignore");
  EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos);
}

// Started by hand on a display: the settings window is the main window. The user
// chooses the share, types its path and presses OK: the update runs from the share,
// says it is done (its button is "ОК", in Cyrillic letters), and the choice is kept.
// A second run where the user picks another kind and presses "Отмена" leaves the
// registry as it was.
TEST_F(WineE2ETest, SettingsWindowByHandRunsTheShareUpdateAndCancelKeepsTheSettings) {
  if (std::getenv("UPDATER_XVFB_DISPLAY") == nullptr)
    GTEST_SKIP() << "no virtual display in UPDATER_XVFB_DISPLAY (scripts/test-windows.sh starts one)";
  // Another size: the share is compared by size and time, and both files are
  // may be written in the same millisecond.
  Reference("Core.bpl", "Core package, version 2 from the share\n");
  WriteFile(Client("Core.bpl"), "Core package, version 1\n");
  WriteFile(Client("Obsolete.bpl"), "the reference no longer has it\n");
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, 0, "server.log"));
  RemoveWineLog("winesettings");
  // The prefix outlives the test: an earlier run's choice goes.
  RunCommand(Displayed("reg delete 'HKEY_CURRENT_USER\\Software\\Orvel\\ClientUpdater\\winesettings' /f >/dev/null 2>&1"));
  const std::string Press = "'" + FBuild + "/tests/e2e/wine/press-button.exe' --steps 240 ";
  RunCommand(Displayed(Press + "'click:Общая папка' 'type:Полный путь=" + WinePath(Home("reference")) +
                       "' click:OK 'click:ОК@Процесс обновления завершен' >'" + Home("press.out") + "' 2>&1 &"));

  std::string Out;
  EXPECT_EQ(RunCommand(Displayed("updater.exe /PREFIX:winesettings 2>&1"), &Out), 0) << Out;
  for (int I = 0; I < 100 && ReadFile(Home("press.out")).find("== click:ОК@") == std::string::npos; ++I)
    RunCommand("sleep 0.1");
  EXPECT_NE(ReadFile(Home("press.out")).find("Процесс обновления завершен"), std::string::npos)
      << ReadFile(Home("press.out"));
  EXPECT_EQ(Contents(Client(""), NotTheUpdate), Contents(Home("reference"), NotTheUpdate));
  const std::string Kept = UserKey("Software\\Orvel\\ClientUpdater\\winesettings", true);
  EXPECT_NE(Kept.find("Path    REG_SZ    " + WinePath(Home("reference"))), std::string::npos) << Kept;
  EXPECT_NE(WineLog("winesettings").find("Updater finished"), std::string::npos) << WineLog("winesettings");

  std::filesystem::remove(Home("press.out"));
  RunCommand(Displayed(Press + "'click:Удаленное соединение' click:Отмена >'" + Home("press.out") + "' 2>&1 &"));
  EXPECT_EQ(RunCommand(Displayed("updater.exe /PREFIX:winesettings 2>&1"), &Out), 2) << Out;
  for (int I = 0; I < 100 && ReadFile(Home("press.out")).find("== click:Отмена") == std::string::npos; ++I)
    RunCommand("sleep 0.1");
  EXPECT_NE(ReadFile(Home("press.out")).find("== click:Отмена"), std::string::npos) << ReadFile(Home("press.out"));
  EXPECT_EQ(UserKey("Software\\Orvel\\ClientUpdater\\winesettings", true), Kept);
}

// A virus scanner or an indexer holds a file that an update replaces, open without
// delete sharing: the staged file of an earlier run that must be written again,
// and the target that the commit replaces. Held for a few seconds, the run waits
// and completes; held for longer than the wait (ClientFolderLockWait), it fails,
// names the file, and the client's files are as they were.
TEST_F(WineE2ETest, FilesHeldByAnotherProgramAreWaitedForWithinTheLockWait) {
  struct Case {
    const char* Name;
    int HeldMs;
    const char* Wait;  // ClientFolderLockWait, seconds
  };
  for (const Case& C : {Case{"wineheld", 3000, "60"}, Case{"winestuck", 20000, "4"}}) {
    SCOPED_TRACE(C.Name);
    Reference("Core.bpl", "Core package, version 2\n");
    WriteFile(Client("Core.bpl"), "Core package, version 1\n");
    WriteFile(Client("Core.bpl.~new"), "an earlier run's unfinished copy\n");
    std::filesystem::remove(Client("client-started.txt"));
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(StartServer(Server, 0, C.Name + std::string(".log")));
    WriteSettings(Server.Port(), std::string("ClientFolderLockWait=") + C.Wait + "\r\n");
    RemoveWineLog(C.Name);
    const std::string Before = Contents(Client(""), {"Core.bpl.~new", "Nerim2Clnt.ini", "client-started.txt"});
    ASSERT_NO_FATAL_FAILURE(HoldFile("Core.bpl.~new", C.HeldMs));
    // The target is let go later than the staged file: the commit meets it held.
    ASSERT_NO_FATAL_FAILURE(HoldFile("Core.bpl", C.HeldMs + 2000));

    std::string Out;
    int Code = RunUpdater("/UPDATEMODE /PREFIX:" + std::string(C.Name), Out);
    std::string Log = WineLog(C.Name);
    EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos) << Log;
    if (C.HeldMs < 10000) {
      EXPECT_EQ(Code, 0) << Out;
      EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 2\n") << Log;
      EXPECT_FALSE(std::filesystem::exists(Client("Core.bpl.~new"))) << Log;
      EXPECT_NE(Log.find("Updater finished"), std::string::npos) << Log;
    } else {
      EXPECT_EQ(Code, 1) << Out;
      // The run log is in the ANSI code page (1251).
      std::string Failed;
      RunCommand("printf '%s' 'Ошибка в процессе обновления.' | iconv -f UTF-8 -t CP1251", &Failed);
      size_t Line = Log.find(Failed);
      ASSERT_NE(Line, std::string::npos) << Log;
      EXPECT_NE(Log.find("Core.bpl.~new", Line), std::string::npos) << Log;
      EXPECT_EQ(Contents(Client(""), {"Core.bpl.~new", "Nerim2Clnt.ini", "client-started.txt"}), Before);
      // The holders end before the next case.
      RunCommand("sleep " + std::to_string((C.HeldMs + 2000) / 1000));
    }
  }
}

}  // namespace
