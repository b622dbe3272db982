// The updater started as the client starts it, against the peer server: the sample
// client folder is brought level with the sample reference folder (the share that the
// server names), the client is started again, and the run log tells the story; a
// server that takes no connection, and a settings file that is no regular file, end
// the start at once.
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"
#include "FullListener.h"

namespace {

class StartupE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand("cp -r " SAMPLES_DIR "/reference " + Home("reference") + " && cp -r " SAMPLES_DIR
                         "/client/. " + Client("")),
              0);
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

TEST_F(StartupE2ETest, StoppedServerIsReportedAndTheSettingsAreShown) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(Home("reference"), {}, Home("appserver.log")));
  WriteSettings(Server.Port());
  Server.Terminate();

  std::string Out;
  EXPECT_EQ(RunUpdater("/UPDATEMODE", Out), 2) << Out;
  EXPECT_NE(Out.find("Не удалось подключиться к серверу приложения."), std::string::npos) << Out;
  EXPECT_NE(Out.find("Настройки обновления"), std::string::npos) << Out;
  std::vector<std::string> Lines = Log();
  ASSERT_EQ(Lines.size(), 5u) << Out;
  EXPECT_EQ(Lines[0], "Updater is starting..");
  EXPECT_EQ(Lines[1].rfind("Не удалось подключиться к серверу приложения.", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(Lines.begin() + 2, Lines.end()),
            (std::vector<std::string>{"Updater finished", "Connection closing...", "Connection close: ok"}));
  // Nothing of the client was touched.
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 1 (old build)\n");
}

// A server whose connections are never taken (as one whose packets are dropped):
// the start ends within the connect time-out of the settings, as a server that
// cannot be reached, and the settings are shown.
TEST_F(StartupE2ETest, ServerThatTakesNoConnectionEndsTheStartWithinTheConnectTimeout) {
  TFullListener Full;
  WriteSettings(Full.Port(), "ConnectTimeout=1\r\n");
  const std::string Before = TreeSnapshot(Client(""));

  std::string Out;
  long PeakKb = 0;
  RunUpdaterMeasured("/UPDATEMODE", 60, Out, PeakKb);
  std::vector<std::string> Lines = Log();
  ASSERT_GE(Lines.size(), 2u) << Out;
  // The lines of the message are kept as the server error's document gave them.
  EXPECT_TRUE(
      Lines[1].starts_with("Не удалось подключиться к серверу приложения.\r\rНет соединения с "
                           "сервером приложений."))
      << LogText();
  EXPECT_TRUE(Lines[1].ends_with("Сервер не принял соединение за 1 с: " + Full.URL())) << LogText();
  EXPECT_TRUE(InOrder(Lines, {"Updater finished", "Connection closing...", "Connection close: ok"}))
      << LogText();
  EXPECT_NE(Out.find("Настройки обновления"), std::string::npos) << Out;
  EXPECT_EQ(TreeSnapshot(Client("")), Before);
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
  const std::string Before = TreeSnapshot(Client(""));
  for (const Case& C : Cases) {
    std::string Out;
    long PeakKb = 0;
    RunUpdaterMeasured(std::string("/UPDATEMODE /PREFIX:") + C.Tag + " /INI:" + C.Path, 60, Out,
                       PeakKb);
    EXPECT_EQ(Log(C.Tag),
              (std::vector<std::string>{"Updater is starting..", "ENError: " + C.Refusal}))
        << C.Tag << "\n"
        << Out;
    EXPECT_NE(Out.find(C.Refusal), std::string::npos) << C.Tag << "\n" << Out;
    EXPECT_LT(PeakKb, 256 * 1024) << C.Tag;
    EXPECT_EQ(TreeSnapshot(Client("")), Before) << C.Tag;
  }
}

}  // namespace
