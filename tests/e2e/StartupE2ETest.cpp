// The updater started as the client starts it, against the peer server: the sample
// client folder is brought level with the sample reference folder (the share that the
// server names), the client is started again, and the run log tells the story.
#include <sys/stat.h>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"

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

}  // namespace
