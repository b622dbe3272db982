// The updater started as the client starts it, against the peer server: the sample
// client folder is brought level with the sample reference folder (the share that the
// server names), the client is started again, and the run log tells the story; a
// server that takes no connection, and a settings file that is no regular file, end
// the start at once.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"
#include "FullListener.h"

namespace {

class StartupE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CopySamples());
    // Same content, same time: this one stays as it is.
    RunCommand("touch -r " + Home("reference/Forms.bpl") + " " + Client("Forms.bpl"));
  }
};

TEST_F(StartupE2ETest, AutomaticRunUpdatesFromTheShareTheServerNamesAndRestartsTheClient) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(Home("reference"), {"--update-type", "1", "--share-folder", Home("reference")},
                           Home("appserver.log")));
  WriteSettings(Server.Port());
  // The running client: a process that ends after two seconds, not a child of ours.
  std::string Pid = StartStandInClient(2);

  std::string Out;
  ASSERT_EQ(RunUpdater("/UPDATEMODE /PREFIX:A /ROOTPROCESS:" + Pid, Out), 0) << Out;
  EXPECT_FALSE(IsRunning(Pid)) << "the updater did not wait for the client";

  EXPECT_EQ(ReadFile(Client("Core.bpl")), ReadFile(Home("reference/Core.bpl")));
  EXPECT_EQ(ReadFile(Client("Grid.ocx")), ReadFile(Home("reference/Grid.ocx")));
  EXPECT_EQ(ReadFile(Client("KillCache.bat")), ReadFile(Home("reference/KillCache.bat")));
  struct stat St {};
  EXPECT_NE(stat(Client("Obsolete.bpl").c_str(), &St), 0);
  std::string Left;
  RunCommand("ls -a " + Client("") + " | grep -E '~(new|del)$'", &Left);
  EXPECT_EQ(Left, "");

  // The client was started again with the remaining switches and /AFTERUPDATE.
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /PREFIX:A /ROOTPROCESS:" + Pid + " /AFTERUPDATE\n");

  std::vector<std::string> Lines = Log("A");
  EXPECT_TRUE(InOrder(Lines, {"Updater is starting..", "Controller stopping...", "Update kind: 1",
                              "Updater finished", "Connection closing...", "Connection close: ok"}))
      << LogText("A");
  ASSERT_GE(Lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(Lines.end() - 3, Lines.end()),
            (std::vector<std::string>{"Updater finished", "Connection closing...", "Connection close: ok"}));
  EXPECT_EQ(Server.Terminate(), 0);
}

// Started by hand, a server that cannot be reached is reported and the settings are
// shown (printed, without a display): exit code 2.
TEST_F(StartupE2ETest, StoppedServerIsReportedAndTheSettingsAreShown) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(Home("reference"), {}, Home("appserver.log")));
  WriteSettings(Server.Port());
  Server.Terminate();

  std::string Out;
  EXPECT_EQ(RunUpdater("", Out), 2) << Out;
  EXPECT_NE(Out.find("Не удалось подключиться к серверу приложения."), std::string::npos) << Out;
  EXPECT_NE(Out.find("Настройки обновления"), std::string::npos) << Out;
  std::vector<std::string> Lines = Log();
  ASSERT_EQ(Lines.size(), 5u) << Out;
  EXPECT_EQ(Lines[0], "Updater is starting..");
  EXPECT_EQ(Lines[1].rfind("Не удалось подключиться к серверу приложения.", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(Lines.begin() + 2, Lines.end()),
            (std::vector<std::string>{"Updater finished", "Connection closing...", "Connection close: ok"}));
  // Nothing of the client was touched, and nothing was started.
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 1 (old build)\n");
  struct stat St {};
  EXPECT_NE(stat(Client("client-started.txt").c_str(), &St), 0);
}

// Started by the client, every way out of the run ends with the client started
// again with /AFTERUPDATE and the switches that are the client's (/UPDATEMODE in any
// form is the updater's, help switches are the client's), the reason in the run log
// (on the terminal when there is no log), and exit code 1 for a failure, 0 when the
// run went on to a good end.
TEST_F(StartupE2ETest, EveryWayOutOfAnAutomaticRunStartsTheClientAgain) {
  TAppServerProcess Stopped, Working, NoShare;
  ASSERT_TRUE(Stopped.Start(Home("reference"), {}, Home("stopped.log")));
  Stopped.Terminate();
  ASSERT_TRUE(Working.Start(Home("reference"), {"--update-type", "1", "--share-folder", Home("reference")},
                            Home("working.log")));
  ASSERT_TRUE(NoShare.Start(Home("reference"), {"--update-type", "1", "--share-folder", Home("missing")},
                            Home("noshare.log")));
  auto Http = [](int APort) {
    return "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:" + std::to_string(APort) + "/\r\n";
  };
  const std::string Ini = Client("Nerim2Clnt.ini");
  const std::string Registry = Home("config/Orvel/registry.db");
  // A file that names no mode gets the CORBA transport, which finds no location.
  const std::string NoLocation = "Exception: В ini-файле '" + Ini + "' не найдены параметры соединения к серверу";
  struct Case {
    const char* Tag;
    const char* Settings;  // the settings file; nullptr for none
    int Port;
    std::function<void()> Prepare;
    std::string Environment;
    int ExitCode;
    std::string Reason;  // the beginning of a line of the run log, or a text of the output
    bool InLog;
  };
  const std::string NoFile = "ENError: Не найден файл параметров \"" + Ini + "\"";
  const Case Cases[] = {
      {"nofile", nullptr, 0, nullptr, "", 1, NoFile, true},
      {"empty", "", 0, nullptr, "", 1, NoLocation, true},
      {"garbage", "\x01\x02\xff\xfe garbage \x1b[2J", 0, nullptr, "", 1, NoLocation, true},
      {"nomode", "[HTTP]\r\nURL=http://127.0.0.1:1/\r\n", 0, nullptr, "", 1, NoLocation, true},
      {"corba", "[SERVER]\r\nServerMode=CORBA\r\n", 0, nullptr, "", 1, NoLocation, true},
      {"unusablestore", "http", Working.Port(), [&] { std::filesystem::create_directories(Registry); }, "", 1,
       "ERegistryException: Cannot open the registry database " + Registry, true},
      {"nologfolder", "http", Working.Port(), [&] { WriteFile(Home("blocker"), "a file, no folder"); },
       "XDG_DATA_HOME=" + Home("blocker/data"), 1, "Not a directory", false},
      {"noserver", "http", Stopped.Port(), nullptr, "", 1, "Не удалось подключиться к серверу приложения.", true},
      {"failedupdate", "http", NoShare.Port(), nullptr, "", 1,
       "Ошибка в процессе обновления. Текст ошибки: Указанный путь: " + Home("missing"), true},
      // Not a way out: the store is made anew and the run goes on to the update.
      {"damagedstore", "http", Working.Port(), [&] { WriteFile(Registry, "no database at all"); }, "", 0,
       "Хранилище настроек повреждено и сохранено как " + Registry + ".corrupt-", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Tag);
    std::filesystem::remove_all(Registry);
    std::filesystem::remove(Client("client-started.txt"));
    std::filesystem::remove(Ini);
    if (C.Settings) WriteFile(Ini, std::string(C.Settings) == "http" ? Http(C.Port) : C.Settings);
    if (C.Prepare) C.Prepare();
    std::string Out;
    EXPECT_EQ(RunUpdater(std::string("/UPDATEMODE:1 /PREFIX:") + C.Tag + " '/?' -h --help", Out, C.Environment),
              C.ExitCode)
        << Out;
    EXPECT_EQ(WaitForClientStart(),
              std::string("MainController.exe started with: /PREFIX:") + C.Tag + " /? -h --help /AFTERUPDATE\n")
        << Out;
    // The private copy of the server library goes on every way out.
    EXPECT_FALSE(std::filesystem::exists(Home("run/servintf.dll.!!!")));
    if (C.InLog)
      EXPECT_TRUE(LogHasLine(C.Tag, C.Reason)) << LogText(C.Tag);
    else
      EXPECT_NE(Out.find(C.Reason), std::string::npos) << Out;
  }
  EXPECT_EQ(Working.Terminate(), 0);
}

// The end of the session (SIGTERM) while the run waits for the client: the run stops
// at the next step, touches nothing, starts the client again and only then says it
// has quitted; the exit code is that of a failed run.
TEST_F(StartupE2ETest, EndOfTheSessionStopsTheRunAndStartsTheClientAgain) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(Home("reference"), {"--update-type", "1", "--share-folder", Home("reference")},
                           Home("appserver.log")));
  WriteSettings(Server.Port());
  std::string Running = StartStandInClient(60);
  pid_t Updater = StartUpdater("/UPDATEMODE /ROOTPROCESS:" + Running);
  for (int I = 0; I < 100 && !LogHasLine("", "Controller stopping..."); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(LogHasLine("", "Controller stopping...")) << LogText();
  kill(Updater, SIGTERM);
  EXPECT_EQ(WaitUpdater(Updater), 1) << ReadFile(Home("updater.out"));
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /ROOTPROCESS:" + Running + " /AFTERUPDATE\n");
  kill(std::stoi(Running), SIGKILL);
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 1 (old build)\n");
  std::vector<std::string> Lines = Log();
  ASSERT_GE(Lines.size(), 6u) << LogText();
  EXPECT_EQ(std::vector<std::string>(Lines.end() - 6, Lines.end() - 1),
            (std::vector<std::string>{"System shutdown signal received.", "Update stopped: the session is ending",
                                      "Updater finished", "Connection closing...", "Connection close: ok"}))
      << LogText();
  EXPECT_EQ(Lines.back().rfind("ClientUpdater Client ", 0), 0u) << LogText();
  EXPECT_NE(Lines.back().find(" successfully quitted."), std::string::npos) << LogText();
  EXPECT_EQ(Server.Terminate(), 0);
}

// A server whose connections are never taken (as one whose packets are dropped):
// the start ends within the connect time-out of the settings, as a server that
// cannot be reached, and (without a display) the client is started again at once.
TEST_F(StartupE2ETest, ServerThatTakesNoConnectionEndsTheStartWithinTheConnectTimeout) {
  TFullListener Full;
  WriteSettings(Full.Port(), "ConnectTimeout=1\r\n");
  const std::vector<std::string> NotTheClient = {"client-started.txt"};
  const std::string Before = TreeSnapshot(Client(""), NotTheClient);

  std::string Out;
  long PeakKb = 0;
  RunUpdaterMeasured("/UPDATEMODE", 60, Out, PeakKb);
  std::string Text = LogText();
  EXPECT_NE(Text.find("Нет соединения с сервером приложений."), std::string::npos) << Text;
  EXPECT_NE(Text.find("Сервер не принял соединение за 1 с: " + Full.URL()), std::string::npos) << Text;
  EXPECT_NE(WaitForClientStart().find("/AFTERUPDATE"), std::string::npos) << Text;
  EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before);
}

// The settings file must be a regular file of at most 16 MiB: a pipe that nobody
// writes, a device without end, a folder, a huge file are refused at once with
// their name, and nothing else happens.
TEST_F(StartupE2ETest, SettingsFileThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(Home("pipe.ini").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Home("folder.ini").c_str(), 0700), 0);
  WriteFile(Home("huge.ini"), "[SERVER]\r\nServerMode=HTTP\r\n");
  ASSERT_EQ(truncate(Home("huge.ini").c_str(), (16 << 20) + 1), 0);
  const std::string NoFile = "\" не является обычным файлом (папка, канал или устройство)";
  struct Case {
    const char* Tag;
    std::string Path;
    std::string Refusal;
  };
  const Case Cases[] = {
      {"pipe", Home("pipe.ini"), "Файл параметров \"" + Home("pipe.ini") + NoFile},
      {"zero", "/dev/zero", "Файл параметров \"/dev/zero" + NoFile},
      {"folder", Home("folder.ini"), "Файл параметров \"" + Home("folder.ini") + NoFile},
      {"huge", Home("huge.ini"), "Файл параметров \"" + Home("huge.ini") + "\" больше 16 МБ"},
  };
  const std::vector<std::string> NotTheClient = {"client-started.txt"};
  const std::string Before = TreeSnapshot(Client(""), NotTheClient);
  for (const Case& C : Cases) {
    std::string Out;
    long PeakKb = 0;
    RunUpdaterMeasured(std::string("/UPDATEMODE /PREFIX:") + C.Tag + " /INI:" + C.Path, 60, Out,
                       PeakKb);
    std::vector<std::string> Lines = Log(C.Tag);
    ASSERT_GE(Lines.size(), 2u) << C.Tag << "\n" << Out;
    EXPECT_EQ(Lines[1], "ENError: " + C.Refusal) << C.Tag << "\n" << Out;
    EXPECT_NE(Out.find(C.Refusal), std::string::npos) << C.Tag << "\n" << Out;
    EXPECT_LT(PeakKb, 256 * 1024) << C.Tag;
    EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before) << C.Tag;
  }
}

}  // namespace
