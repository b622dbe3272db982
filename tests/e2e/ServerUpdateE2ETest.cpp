// The update from the application server, end to end: updater.exe started as the
// client starts it, with update kind 0 from the peer server, brings the client
// folder level with the server's reference folder through compare_files and
// get_file; a server that dies, broken answers, hostile answers (none, slow, without
// end, huge, redirected in a loop) and refused names leave the folder as it was; a
// separate update server takes every request of the update.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"

namespace {

// UPDATER is left out by the run controller; CLIENT takes top-level packages,
// controls, libraries, the packages two folders down in Plugins and the tools.
const char* const ResourceDescription =
    "<RESOURCELIST><RESOURCE>"
    "<RESOURCE NAME=\"UPDATER\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"UPDATER.EXE\"/></ITEM></RESOURCE>"
    "<RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
    "<ITEM PATH=\"MAINCONTROLLER.EXE\"/>"
    "<ITEM PATH=\"*.BPL\"/>"
    "<ITEM PATH=\"*.OCX\"/>"
    "<ITEM PATH=\"*.DLL\"/>"
    "<ITEM PATH=\"PLUGINS\\*\\*.BPL\"/>"
    "<ITEM PATH=\"TOOLS\\*\"/>"
    "</ITEM></RESOURCE>"
    "</RESOURCE></RESOURCELIST>";

// Staged files, the settings file (it names each test's server) and the stand-in
// client's record are no part of the client as it was.
const std::vector<std::string> NotTheClient = {".~new", "Nerim2Clnt.ini", "client-started.txt"};
// The same with staged files: a run that fails on its first file leaves none.
const std::vector<std::string> NotTheClientNorStaged = {"Nerim2Clnt.ini", "client-started.txt"};

// The permission bits of a file.
unsigned Mode(const std::string& APath) {
  struct stat St {};
  return stat(APath.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
}

std::string Bytes(size_t ASize, unsigned ASeed) {
  std::string Text(ASize, '\0');
  for (size_t I = 0; I < ASize; ++I)
    Text[I] = static_cast<char>((I * 131 + ASeed * 7 + I / 251) & 0xFF);
  return Text;
}

bool Exists(const std::string& APath) {
  struct stat St {};
  return lstat(APath.c_str(), &St) == 0;
}

// The staged files left in the folder tree, sorted.
std::string StagedFiles(const std::string& AFolder) {
  std::string Found;
  RunCommand("cd '" + AFolder + "' && find . -name '*.~new' -o -name '*.~del' | sort", &Found);
  return Found;
}

class ServerUpdateE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    WriteFile(Home("resources.xml"), ResourceDescription);
    std::filesystem::create_directories(Home("reference"));
    // The stand-in client and the server library, the same on both sides.
    for (const std::string& Folder : {Home("reference"), Client("")})
      ASSERT_NO_FATAL_FAILURE(CopySampleClient(Folder));
  }

  void ClientFile(const std::string& AName, const std::string& AContent) {
    std::filesystem::create_directories(std::filesystem::path(Client(AName)).parent_path());
    WriteFile(Client(AName), AContent);
  }

  // A peer server over the folder that names update kind 0 and the resource
  // description, refusing a get_file whose offset does not follow the bytes of the
  // file served before; its log goes to Home(ALog).
  void StartServer(TAppServerProcess& AServer, const std::vector<std::string>& AFlags,
                   const std::string& ALog, const std::string& AFolder = "reference") {
    std::vector<std::string> Flags = {"--update-type", "0", "--resource-description",
                                      Home("resources.xml"), "--strict-offsets"};
    Flags.insert(Flags.end(), AFlags.begin(), AFlags.end());
    ASSERT_TRUE(AServer.Start(Home(AFolder), Flags, Home(ALog))) << ReadFile(Home(ALog));
  }

  // The client file has the reference file's contents.
  void ExpectLevel(const std::string& AName) {
    EXPECT_EQ(ReadFile(Client(AName)), ReadFile(Home("reference/" + AName))) << AName;
  }
};

TEST_F(ServerUpdateE2ETest, AutomaticRunBringsTheClientLevelWithTheServerAndRestartsIt) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  Reference("Forms.bpl", "Forms package\n");  // same contents, other time: stays
  ClientFile("Forms.bpl", "Forms package\n");
  RunCommand("touch -d '2020-01-01 10:00:00' " + Client("Forms.bpl"));
  Reference("Grid.ocx", "Grid control\n");
  Reference("Big.bpl", Bytes(250000, 3));
  RunCommand("touch -d '2024-03-05 14:07:09' " + Home("reference/Big.bpl"));
  Reference("Empty.bpl", "");
  Reference("servintf.dll", "server library, version 2\n");
  Reference("R&D.bpl", "research & development\n");
  Reference("Plugins/Reports/Sales.bpl", "sales report\n");
  ClientFile("Obsolete.bpl", "a package the reference no longer has\n");
  // A new version of the client program, which must still run; a replaced file
  // keeps its mode, a new program becomes executable.
  Reference("MainController.exe",
            "#!/bin/sh\n"
            "echo \"version 2 started with: $*\" >> \"$(dirname \"$0\")/client-started.txt\"\n");
  chmod(Client("Core.bpl").c_str(), 0600);
  Reference("Tools/report", "#!/bin/sh\necho report\n");
  Reference("Tools/readme.txt", "not a program\n");
  std::string OldLibrary = ReadFile(Client("servintf.dll"));
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, {}, "appserver.log"));
  // One request at a time, so that the server's log shows each request once and in
  // order (RequestsInFlightFetchTheSameFilesAndAFailureAheadFailsTheRun has more).
  WriteSettings(Server.Port(), "RequestsInFlight=1\r\n");
  std::string Pid = StartStandInClient(2);

  std::string Out;
  ASSERT_EQ(RunUpdater("/UPDATEMODE /ROOTPROCESS:" + Pid, Out), 0) << Out;
  EXPECT_FALSE(IsRunning(Pid)) << "the updater did not wait for the client";
  EXPECT_EQ(WaitForClientStart(),
            "version 2 started with: /ROOTPROCESS:" + Pid + " /AFTERUPDATE\n");

  for (const char* Name :
       {"Core.bpl", "Forms.bpl", "Grid.ocx", "Big.bpl", "Empty.bpl", "R&D.bpl",
        "Plugins/Reports/Sales.bpl", "MainController.exe", "Tools/report", "Tools/readme.txt"})
    ExpectLevel(Name);
  EXPECT_EQ(Mode(Client("MainController.exe")), 0755u);
  EXPECT_EQ(Mode(Client("Core.bpl")), 0600u);
  EXPECT_EQ(Mode(Client("Tools/report")) & 0100, 0100u) << "a new program can run";
  EXPECT_EQ(Mode(Client("Tools/readme.txt")) & 0111, 0u);
  // The server's copy of the client's server library is written beside it.
  EXPECT_EQ(ReadFile(Client("servintf.dll")), OldLibrary);
  EXPECT_EQ(ReadFile(Client("_SERVINTF.DLL")), ReadFile(Home("reference/servintf.dll")));
  EXPECT_FALSE(Exists(Client("Obsolete.bpl")));
  EXPECT_EQ(StagedFiles(Client("")), "");
  // The file's time from the last chunk, to two seconds.
  std::string Time;
  RunCommand("date -r " + Client("Big.bpl") + " '+%F %T'", &Time);
  EXPECT_EQ(Time, "2024-03-05 14:07:08\n");

  // Names as the server gave them, chunks of 100000 bytes, nothing for equal files.
  const std::string ServerLog = Home("appserver.log");
  EXPECT_EQ(GetFileOffsets(ServerLog, "\\Big.bpl"),
            (std::vector<std::string>{"0", "100000", "200000"}));
  for (const char* Name : {"\\Core.bpl", "\\Empty.bpl", "\\Grid.ocx", "\\servintf.dll", "\\R&D.bpl",
                           "\\Plugins\\Reports\\Sales.bpl"})
    EXPECT_EQ(GetFileOffsets(ServerLog, Name), std::vector<std::string>{"0"}) << Name;
  EXPECT_EQ(ServerLogLines(ServerLog, {"action=CLIENTUPDATE.get_file "}).size(), 12u)
      << ReadFile(ServerLog);
  EXPECT_EQ(ServerLogLines(ServerLog, {"action=CLIENTUPDATE.compare_files "}).size(), 1u);

  std::vector<std::string> Lines = Log();
  EXPECT_TRUE(InOrder(Lines, {"Updater is starting..", "Controller stopping...", "Update kind: 0",
                              "Update from server...", "Synchronize...", "Changed files: 11",
                              "Копируется файл: " + Client("Big.bpl"), "Updater finished",
                              "Connection closing...", "Connection close: ok"}))
      << LogText();
  for (const char* Name : {"Core.bpl", "Empty.bpl", "Grid.ocx", "servintf.dll", "R&D.bpl",
                           "Plugins/Reports/Sales.bpl", "MainController.exe", "Tools/report"})
    EXPECT_TRUE(InOrder(
        Lines, {"Changed files: 11", "Копируется файл: " + Client(Name), "Updater finished"}))
        << Name << "\n"
        << LogText();
  EXPECT_EQ(Server.Terminate(), 0);
}

TEST_F(ServerUpdateE2ETest,
       ServerDyingMidDownloadRollsBackAndTheNextRunFetchesOnlyWhatIsNotStaged) {
  Reference("A.bpl", Bytes(5000, 1));
  ClientFile("A.bpl", "old A\n");
  Reference("B.bpl", Bytes(7000, 2));
  Reference("Huge.bpl", Bytes(3000000, 4));
  ClientFile("Huge.bpl", "old Huge\n");
  ClientFile("Obsolete.bpl", "gone after the update\n");
  const std::string Before = TreeSnapshot(Client(""), NotTheClient);

  {
    // A and B come in one chunk each; the server dies on the 15th chunk of Huge.
    TAppServerProcess Dying;
    ASSERT_NO_FATAL_FAILURE(StartServer(Dying, {"--exit-after", "get_file=17"}, "dying.log"));
    WriteSettings(Dying.Port(), "RequestsInFlight=1\r\n");  // the 17th request is the 15th chunk of Huge
    std::string Out;
    EXPECT_EQ(RunUpdater("/UPDATEMODE", Out), 1) << Out;  // a failed run
    EXPECT_EQ(Dying.Terminate(), 137) << ReadFile(Home("dying.log"));
    std::vector<std::string> HugeOffsets = GetFileOffsets(Home("dying.log"), "\\Huge.bpl");
    ASSERT_EQ(HugeOffsets.size(), 15u) << ReadFile(Home("dying.log"));
    EXPECT_EQ(HugeOffsets.back(), "1400000");
    // The lost connection was the question (answered "no"): the silent abort follows,
    // with its log line and no error message.
    EXPECT_TRUE(LogHasLine("", "Update aborted: a server error was handled or a question declined.")) << LogText();
    EXPECT_EQ(LogText().find("Ошибка в процессе обновления."), std::string::npos) << LogText();
    EXPECT_EQ(Out.find("Ошибка в процессе обновления."), std::string::npos) << Out;
    EXPECT_NE(Out.find("Нет соединения с сервером приложений."), std::string::npos) << Out;
    EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before) << "rolled back";
    // Completed downloads stay staged; the part of the interrupted one is gone.
    EXPECT_EQ(StagedFiles(Client("")), "./A.bpl.~new\n./B.bpl.~new\n");
    EXPECT_EQ(ReadFile(Client("A.bpl.~new")), Bytes(5000, 1));
    EXPECT_EQ(ReadFile(Client("B.bpl.~new")), Bytes(7000, 2));
  }

  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, {}, "appserver.log"));
  WriteSettings(Server.Port(), "RequestsInFlight=1\r\n");  // each chunk asked for once
  std::string Out;
  ASSERT_EQ(RunUpdater("/UPDATEMODE", Out), 0) << Out;
  EXPECT_EQ(GetFileOffsets(Home("appserver.log"), "\\A.bpl"), std::vector<std::string>{})
      << "staged, CRC-32 matches";
  EXPECT_EQ(GetFileOffsets(Home("appserver.log"), "\\B.bpl"), std::vector<std::string>{})
      << "staged, CRC-32 matches";
  EXPECT_EQ(GetFileOffsets(Home("appserver.log"), "\\Huge.bpl").size(), 30u)
      << "an interrupted file is fetched from its start";
  for (const char* Name : {"A.bpl", "B.bpl", "Huge.bpl"}) ExpectLevel(Name);
  EXPECT_FALSE(Exists(Client("Obsolete.bpl")));
  EXPECT_EQ(StagedFiles(Client("")), "");
  EXPECT_TRUE(InOrder(Log(), {"Changed files: 4", "Updater finished"})) << LogText();
}

TEST_F(ServerUpdateE2ETest, BrokenGetFileAnswersFailTheRunAndLeaveTheClientAsItWas) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  Reference("Grid.ocx", "Grid control\n");
  ClientFile("Obsolete.bpl", "stays when the update fails\n");
  const std::string Before = TreeSnapshot(Client(""), NotTheClientNorStaged);
  struct Case {
    const char* Kind;
    const char* Error;  // in the error text line of the run log
  };
  const Case Cases[] = {
      {"badpartsize", "Часть файла \\Core.bpl со смещения 0 пришла не того размера: 24 байт, а сервер указал 23."},
      {"unfinished", "Сервер приложения не прислал данных файла \\Core.bpl (смещение 24)."},
      {"growing", "Файл \\Core.bpl больше допустимого размера (1048576 байт)."},
      {"badfinished", "'maybe' is not a valid boolean value"},
      {"notxml", "Error loading XML"},
      {"empty", "Сервер приложения не прислал ответа на запрос get_file."},
      {"nofile", "Ответ сервера приложения на запрос файла \\Core.bpl не содержит данных файла."},
  };
  for (const Case& C : Cases) {
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(StartServer(Server, {"--fail", std::string("get_file=") + C.Kind},
                                        C.Kind + std::string(".log")));
    WriteSettings(Server.Port());
    WriteFile(Client("Nerim2Clnt.ini"), ReadFile(Client("Nerim2Clnt.ini")) + "MaxFileSizeMB=1\r\n");  // "growing" stops there
    std::string Out;
    EXPECT_EQ(RunUpdater(std::string("/UPDATEMODE /PREFIX:") + C.Kind, Out), 1) << Out;  // a failed run
    std::string Text = LogText(C.Kind);
    size_t Failure = Text.find("Ошибка в процессе обновления.");
    ASSERT_NE(Failure, std::string::npos) << C.Kind << "\n" << Text;
    EXPECT_NE(Text.find(C.Error, Failure), std::string::npos) << C.Kind << "\n" << Text;
    EXPECT_EQ(TreeSnapshot(Client(""), NotTheClientNorStaged), Before) << C.Kind;
    EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 1 (old build)\n") << C.Kind;
  }
}

TEST_F(ServerUpdateE2ETest, NamesLeadingOutOfTheClientFolderAreRefusedAndNothingOutsideIsTouched) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  // A sentinel folder beside the client folder, reached through links inside it.
  std::filesystem::create_directories(Home("outside"));
  WriteFile(Home("outside/victim.bpl"), "must stay\n");
  std::filesystem::create_directory_symlink("../outside", Client("Link"));
  std::filesystem::create_symlink("../outside/victim.bpl", Client("Evil.bpl"));
  const std::string ClientBefore = TreeSnapshot(Client(""), NotTheClient);
  const std::string OutsideBefore = TreeSnapshot(Home("outside"));
  struct Case {
    const char* Action;
    const char* Name;
    const char* Landing;  // where a careless client would write, from the home folder; the
                          // sentinel folder's snapshot covers the names through links
  };
  const Case Cases[] = {
      {"copy", "..\\..\\x", "../x"},
      {"copy", "..\\outside\\x.bpl", "outside/x.bpl"},
      {"copy", "C:\\x", "client/C:/x"},
      {"copy", "\\\\srv\\x", "client/srv/x"},
      {"copy", "/etc/x", "/etc/x"},
      {"copy", "a/../../x", "x"},
      {"copy", "\\Link\\x.bpl", nullptr},
      {"copy", "\\Evil.bpl", nullptr},
      {"delete", "..\\outside\\victim.bpl", nullptr},
      {"delete", "\\Link\\victim.bpl", nullptr},
  };
  int Index = 0;
  for (const Case& C : Cases) {
    std::string Tag = "case" + std::to_string(++Index);
    std::string Landing = !C.Landing ? "" : C.Landing[0] == '/' ? C.Landing : Home(C.Landing);
    bool LandingExisted = !Landing.empty() && Exists(Landing);
    // A good instruction first, so that there is something to roll back.
    WriteFile(Home(Tag + ".xml"),
              std::string("<CLIENTUPDATE action=\"compare_files\">"
                          "<FILE action=\"copy\" NAME=\"\\Core.bpl\"/><FILE action=\"") +
                  C.Action + "\" NAME=\"" + C.Name + "\" CRC=\"1\"/></CLIENTUPDATE>");
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(
        StartServer(Server, {"--compare-answer", Home(Tag + ".xml")}, Tag + ".log"));
    WriteSettings(Server.Port());
    std::string Out;
    EXPECT_EQ(RunUpdater("/UPDATEMODE /PREFIX:" + Tag, Out), 1) << Out;  // a failed run
    std::string Text = LogText(Tag);
    EXPECT_NE(Text.find(std::string("Не удалось обновить файл: ") + C.Name), std::string::npos)
        << C.Name << "\n"
        << Text;
    EXPECT_EQ(TreeSnapshot(Home("outside")), OutsideBefore) << C.Name;
    if (!Landing.empty()) {
      EXPECT_EQ(Exists(Landing), LandingExisted) << C.Name << ": " << Landing;
    }
    EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), ClientBefore) << C.Name;
    EXPECT_EQ(GetFileOffsets(Home(Tag + ".log"), C.Name), std::vector<std::string>{}) << C.Name;
  }
}

// The bytes that came are not the file that the server named: nothing is swapped in
// and nothing is kept for the next run.
TEST_F(ServerUpdateE2ETest, ADownloadWithAnotherCRCThanNamedIsNeverSwappedIn) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  const std::string Before = TreeSnapshot(Client(""), NotTheClient);
  WriteFile(Home("compare.xml"),
            "<CLIENTUPDATE action=\"compare_files\"><FILE action=\"copy\" NAME=\"\\Core.bpl\" CRC=\"12345\"/>"
            "</CLIENTUPDATE>");
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, {"--compare-answer", Home("compare.xml")}, "crc.log"));
  WriteSettings(Server.Port());
  std::string Out;
  RunUpdater("/UPDATEMODE", Out);
  std::string Text = LogText();
  EXPECT_NE(Text.find("Текст ошибки: Не удалось обновить файл: \\Core.bpl"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Контрольная сумма файла \\Core.bpl не совпадает"), std::string::npos) << Text;
  EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before);
}

TEST_F(ServerUpdateE2ETest, UpdateServerTakesEveryRequestOfTheUpdateAndTheMainSessionComesBack) {
  Reference("Core.bpl", "Core package, version 2\n");
  Reference("Grid.ocx", "Grid control\n");
  // The main server's own folder would answer otherwise.
  std::filesystem::create_directories(Home("main"));
  WriteFile(Home("main/Core.bpl"), "Core package of the main server\n");
  struct Case {
    std::vector<std::string> UpdateServerFlags;
    bool Succeeds;
  };
  const Case Cases[] = {{{}, true}, {{"--fail", "get_file=fatal,count=1"}, false}};
  int Index = 0;
  for (const Case& C : Cases) {
    std::string Tag = "case" + std::to_string(++Index);
    RunCommand("rm -f " + Client("*.~new") + " " + Client("Grid.ocx"));
    ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
    ClientFile("Obsolete.bpl", "a package the reference no longer has\n");
    std::string Before = TreeSnapshot(Client(""), NotTheClient);
    TAppServerProcess UpdateServer, MainServer;
    ASSERT_NO_FATAL_FAILURE(StartServer(UpdateServer, C.UpdateServerFlags, Tag + "-update.log"));
    WriteFile(Home("update.ini"), "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:" +
                                      std::to_string(UpdateServer.Port()) + "/\r\n");
    ASSERT_NO_FATAL_FAILURE(StartServer(MainServer, {"--update-server-ini", Home("update.ini")},
                                        Tag + "-main.log", "main"));
    // One request at a time: a request ahead that the failed run gives up may be
    // answered (and logged) after the logout that follows it.
    WriteSettings(MainServer.Port(), "RequestsInFlight=1\r\n");
    std::string Out;
    EXPECT_EQ(RunUpdater("/UPDATEMODE /PREFIX:" + Tag, Out), C.Succeeds ? 0 : 1) << Out;
    EXPECT_EQ(MainServer.Terminate(), 0);
    EXPECT_EQ(UpdateServer.Terminate(), 0);

    const std::string MainLog = Home(Tag + "-main.log"), UpdateLog = Home(Tag + "-update.log");
    for (const char* Action :
         {"action=CLIENTUPDATE.compare_files ", "action=CLIENTUPDATE.get_file "}) {
      EXPECT_EQ(ServerLogLines(MainLog, {Action}).size(), 0u) << Action << "\n"
                                                              << ReadFile(MainLog);
      EXPECT_GE(ServerLogLines(UpdateLog, {Action}).size(), 1u) << Action << "\n"
                                                                << ReadFile(UpdateLog);
    }
    // Both sessions are closed: the update server's at the switch back, the main one
    // at the end of the program.
    for (const std::string& ServerLog : {MainLog, UpdateLog}) {
      std::vector<std::string> Requests = ServerLogLines(ServerLog, {"method="});
      ASSERT_FALSE(Requests.empty());
      EXPECT_NE(Requests.back().find("action=SESSIONPROVIDER.logout "), std::string::npos)
          << ReadFile(ServerLog);
    }
    std::vector<std::string> Lines = Log(Tag);
    EXPECT_TRUE(
        InOrder(Lines, {"Update kind: 0", "Update from server...", "Switching to update server..",
                        "Open connection...", "Synchronize...", "Switching back to main server..",
                        "Updater finished", "Connection closing...", "Connection close: ok"}))
        << LogText(Tag);
    EXPECT_EQ(LogText(Tag).find("Ошибка в процессе обновления.") == std::string::npos, C.Succeeds)
        << LogText(Tag);
    if (C.Succeeds) {
      ExpectLevel("Core.bpl");
      ExpectLevel("Grid.ocx");
      EXPECT_FALSE(Exists(Client("Obsolete.bpl")));
    } else {
      EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before);
    }
  }
}

// A server that misbehaves at the HTTP level in the middle of the download: with
// short limits in its settings every run ends by itself, leaves the client folder as
// it was, stays small in memory, and its log says in one line what failed.
TEST_F(ServerUpdateE2ETest, HostileAnswersEndTheRunWithinTheLimitsOfItsSettings) {
  Reference("Core.bpl", Bytes(300000, 5));
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  Reference("Grid.ocx", "Grid control\n");
  ClientFile("Obsolete.bpl", "stays when the update fails\n");
  const std::string Before = TreeSnapshot(Client(""), NotTheClientNorStaged);
  const std::string NoConnection = "Нет соединения с сервером приложений. ";
  struct Case {
    const char* Fault;    // of --fail, for get_file
    std::string Failure;  // in one line of the run log, followed by the server's URL
  };
  const Case Cases[] = {
      {"silent", NoConnection + "Сервер не отвечает 2 с: "},
      {"slow,ms=1500", NoConnection + "Сервер отвечает медленнее байта в секунду дольше 2 с: "},
      {"hugelength", NoConnection + "Сервер не отвечает 2 с: "},
      {"endless", "Текст ошибки: Ответ сервера больше 32 МБ, приём прерван: "},
      {"bomb", "Текст ошибки: Распакованный ответ сервера больше 32 МБ, распаковка прервана: "},
      {"redirectloop",
       "Текст ошибки: Перенаправление по кругу: больше 4 перенаправлений с адреса "},
  };
  for (const Case& C : Cases) {
    const std::string Tag = std::string(C.Fault).substr(0, std::string(C.Fault).find(','));
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(
        StartServer(Server, {"--fail", std::string("get_file=") + C.Fault}, Tag + ".log"));
    // One request at a time: the server's log shows that the client gives up after
    // the one hostile answer instead of asking again.
    WriteSettings(Server.Port(), "ConnectTimeout=1\r\nReceiveTimeout=2\r\nRequestsInFlight=1\r\n");
    const std::string URL = "http://127.0.0.1:" + std::to_string(Server.Port()) + "/";
    std::string Out;
    long PeakKb = 0;
    RunUpdaterMeasured("/UPDATEMODE /PREFIX:" + Tag, 60, Out, PeakKb);
    std::vector<std::string> Lines = Log(Tag);
    EXPECT_TRUE(InOrder(Lines, {"Synchronize...", "Updater finished"}))
        << Tag << ": ended by itself\n"
        << LogText(Tag) << Out;
    long Failures = std::count_if(Lines.begin(), Lines.end(), [&](const std::string& ALine) {
      return ALine.find(C.Failure + URL) != std::string::npos;
    });
    EXPECT_EQ(Failures, 1) << Tag << "\n" << LogText(Tag);
    // Unpacked or read whole, the answers would take a gigabyte and more.
    EXPECT_GT(PeakKb, 0) << Tag;
    EXPECT_LT(PeakKb, 256 * 1024) << Tag;
    EXPECT_EQ(TreeSnapshot(Client(""), NotTheClientNorStaged), Before) << Tag;
    EXPECT_EQ(ServerLogLines(Home(Tag + ".log"), {"result=hostile-" + Tag}).size(),
              Tag == "redirectloop" ? 5u : 1u)
        << ReadFile(Home(Tag + ".log"));
    // The hostile answer ends with the server.
    EXPECT_EQ(Server.Terminate(), 0) << Tag;
  }
}

// With requests in flight the same files come level, each chunk asked for at its
// place (a request past a file's end is refused by the server and never used); a
// failure of a request that went ahead fails the run as the failure of its chunk,
// and the folder stays as it was.
TEST_F(ServerUpdateE2ETest, RequestsInFlightFetchTheSameFilesAndAFailureAheadFailsTheRun) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  Reference("Big.bpl", Bytes(1000000, 7));
  Reference("Grid.ocx", "Grid control\n");
  Reference("Plugins/Reports/Sales.bpl", Bytes(150000, 8));
  ClientFile("Obsolete.bpl", "a package the reference no longer has\n");
  const std::string Before = TreeSnapshot(Client(""), NotTheClientNorStaged);
  for (const char* Count : {"1", "2", "4"}) {
    const std::string Tag = std::string("fail") + Count;
    TAppServerProcess Failing;
    // Three chunks are served, every later one fails: one that the engine comes to.
    ASSERT_NO_FATAL_FAILURE(StartServer(Failing, {"--fail", "get_file=fatal,after=3"}, Tag + ".log"));
    WriteSettings(Failing.Port(), std::string("RequestsInFlight=") + Count + "\r\n");
    std::string Out;
    EXPECT_EQ(RunUpdater("/UPDATEMODE /PREFIX:" + Tag, Out), 1) << Out;  // a failed run
    EXPECT_NE(LogText(Tag).find("Ошибка в процессе обновления."), std::string::npos) << Tag << "\n" << LogText(Tag);
    EXPECT_EQ(TreeSnapshot(Client(""), NotTheClientNorStaged), Before) << Tag;
    EXPECT_EQ(StagedFiles(Client("")), "") << Tag;
    EXPECT_EQ(Failing.Terminate(), 0) << Tag;
  }
  for (const char* Count : {"1", "2", "4"}) {
    const std::string Tag = std::string("level") + Count;
    // The client as before the first run, but for the file deleted by an earlier one.
    ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
    for (const char* Name : {"Big.bpl", "Grid.ocx", "Plugins"}) std::filesystem::remove_all(Client(Name));
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(StartServer(Server, {}, Tag + ".log"));
    WriteSettings(Server.Port(), std::string("RequestsInFlight=") + Count + "\r\n");
    std::string Out;
    ASSERT_EQ(RunUpdater("/UPDATEMODE /PREFIX:" + Tag, Out), 0) << Out;
    for (const char* Name : {"Core.bpl", "Big.bpl", "Grid.ocx", "Plugins/Reports/Sales.bpl"}) ExpectLevel(Name);
    EXPECT_EQ(StagedFiles(Client("")), "") << Tag;
    // Whatever the count in flight, every chunk of Big once and in order, each
    // offset the bytes received before it; no get_file gets an error answer.
    std::vector<std::string> Offsets = GetFileOffsets(Home(Tag + ".log"), "\\Big.bpl");
    std::vector<std::string> Expected;
    for (int Chunk = 0; Chunk < 10; ++Chunk) Expected.push_back(std::to_string(Chunk * 100000));
    EXPECT_EQ(Offsets, Expected) << Tag;
    EXPECT_EQ(GetFileOffsets(Home(Tag + ".log"), "\\Plugins\\Reports\\Sales.bpl"),
              (std::vector<std::string>{"0", "100000"}))
        << Tag;
    EXPECT_EQ(ServerLogLines(Home(Tag + ".log"), {"action=CLIENTUPDATE.get_file ", "result=error"}),
              std::vector<std::string>())
        << Tag;
    EXPECT_EQ(ServerLogLines(Home(Tag + ".log"), {"does not follow a served chunk"}), std::vector<std::string>())
        << Tag;
    EXPECT_EQ(Server.Terminate(), 0) << Tag;
  }
}

// The end of the session does not wait for a slow answer: the download gives up at
// once (the answer would take minutes), the part fetched goes, nothing is swapped in,
// and the client is started again.
TEST_F(ServerUpdateE2ETest, EndOfTheSessionDuringASlowDownloadStopsTheRunAtOnce) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  const std::string Before = TreeSnapshot(Client(""), NotTheClientNorStaged);
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, {"--fail", "get_file=slow,ms=500"}, "appserver.log"));
  WriteSettings(Server.Port());
  pid_t Updater = StartUpdater("/UPDATEMODE");
  for (int I = 0; I < 100 && !LogHasLine("", "Копируется файл: "); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(LogHasLine("", "Копируется файл: ")) << LogText();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // inside the answer
  kill(Updater, SIGTERM);
  EXPECT_EQ(WaitUpdater(Updater), 1) << ReadFile(Home("updater.out"));  // within 30 s
  EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos) << LogText();
  EXPECT_EQ(TreeSnapshot(Client(""), NotTheClientNorStaged), Before);
  EXPECT_TRUE(InOrder(Log(), {"Update stopped: the session is ending", "System shutdown signal received.",
                              "Updater finished"}))
      << LogText();
  EXPECT_EQ(LogText().find("Ошибка в процессе обновления."), std::string::npos) << LogText();
  EXPECT_EQ(Server.Terminate(), 0);
}

// The time-outs hold per request: a job that the server runs in the background for
// longer than the receive time-out is polled until it ends, and the update completes.
TEST_F(ServerUpdateE2ETest, BackgroundJobLongerThanTheReceiveTimeoutIsPolledToItsEnd) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, {"--slow", "compare_files=3000"}, "appserver.log"));
  WriteSettings(Server.Port(), "ConnectTimeout=1\r\nReceiveTimeout=1\r\n");
  std::string Out;
  RunUpdater("/UPDATEMODE", Out);
  ExpectLevel("Core.bpl");
  EXPECT_EQ(LogText().find("Ошибка в процессе обновления."), std::string::npos) << LogText();
  EXPECT_GE(ServerLogLines(Home("appserver.log"), {"method=job_get_status"}).size(), 1u)
      << ReadFile(Home("appserver.log"));
  EXPECT_EQ(Server.Terminate(), 0);
}

TEST_F(ServerUpdateE2ETest, WarningsOfCompareFilesAreShownAndTheUpdateCompletes) {
  Reference("Core.bpl", "Core package, version 2\n");
  ClientFile("Core.bpl", "Core package, version 1 (old build)\n");
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(
      StartServer(Server, {"--fail", "compare_files=warnings,text=Сервер будет остановлен в 22:00"},
                  "appserver.log"));
  WriteSettings(Server.Port());
  std::string Out;
  ASSERT_EQ(RunUpdater("/UPDATEMODE", Out), 0) << Out;
  EXPECT_NE(Out.find("Сервер будет остановлен в 22:00"), std::string::npos) << Out;
  ExpectLevel("Core.bpl");
  EXPECT_EQ(LogText().find("Ошибка в процессе обновления."), std::string::npos) << LogText();
  EXPECT_TRUE(InOrder(Log(), {"Changed files: 1", "Updater finished"})) << LogText();
}

}  // namespace
