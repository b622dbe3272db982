// The updater started as the client starts it, against the peer server: the sample
// client folder is brought level with the sample reference folder (the share that the
// server names), the client is started again, and the run log tells the story.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "AppServerProcess.h"
#include "TestSupport.h"

namespace {

// Whether the lines hold the expected ones in this order (others may come between).
bool InOrder(const std::vector<std::string>& ALines, const std::vector<std::string>& AExpected) {
  size_t Next = 0;
  for (const std::string& Line : ALines)
    if (Next < AExpected.size() && Line == AExpected[Next]) ++Next;
  return Next == AExpected.size();
}

// A process that has ended may linger as a zombie until its new parent reaps it.
bool IsRunning(const std::string& APid) {
  std::string Stat;
  if (RunCommand("cat /proc/" + APid + "/stat 2>/dev/null", &Stat) != 0 || Stat.empty()) return false;
  size_t Paren = Stat.rfind(')');
  return Paren != std::string::npos && Stat.compare(Paren + 2, 1, "Z") != 0;
}

class StartupE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(FHome.Path().c_str(), 0700);
    ASSERT_EQ(RunCommand("cp -r " SAMPLES_DIR "/reference " + FHome / "reference" + " && cp -r " SAMPLES_DIR
                         "/client " + FHome / "client" + " && cp " UPDATER_EXE " " + FHome / "client/"),
              0);
    // Same content, same time: this one stays as it is.
    RunCommand("touch -r " + FHome / "reference/Forms.bpl " + FHome / "client/Forms.bpl");
  }

  void WriteSettings(int APort) {
    WriteFile(FHome / "client/Nerim2Clnt.ini",
              "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:" + std::to_string(APort) + "/\r\n");
  }

  int RunUpdater(const std::string& AArgs, std::string& AOut) {
    return RunCommand("cd " + FHome.Path() + " && XDG_DATA_HOME=" + FHome / "data" + " XDG_CONFIG_HOME=" +
                          FHome / "config" + " XDG_RUNTIME_DIR=" + FHome.Path() + " " + FHome / "client/updater.exe " +
                          AArgs + " 2>&1",
                      &AOut);
  }

  std::vector<std::string> Log() { return LogLines(ReadFile(FHome / "data/ClientUpdater/ClientLog/NerimBoot.log")); }

  TTempDir FHome;
};

TEST_F(StartupE2ETest, AutomaticRunUpdatesFromTheShareTheServerNamesAndRestartsTheClient) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(FHome / "reference", {"--update-type", "1", "--share-folder", FHome / "reference"},
                           FHome / "appserver.log"));
  WriteSettings(Server.Port());
  // The running client: a process that ends after two seconds, not a child of ours.
  std::string Pid;
  ASSERT_EQ(RunCommand("sleep 2 >/dev/null 2>&1 & echo $!", &Pid), 0);
  Pid = Pid.substr(0, Pid.find('\n'));

  std::string Out;
  ASSERT_EQ(RunUpdater("/UPDATEMODE /PREFIX:A /ROOTPROCESS:" + Pid, Out), 0) << Out;
  EXPECT_FALSE(IsRunning(Pid)) << "the updater did not wait for the client";

  EXPECT_EQ(ReadFile(FHome / "client/Core.bpl"), ReadFile(FHome / "reference/Core.bpl"));
  EXPECT_EQ(ReadFile(FHome / "client/Grid.ocx"), ReadFile(FHome / "reference/Grid.ocx"));
  EXPECT_EQ(ReadFile(FHome / "client/KillCache.bat"), ReadFile(FHome / "reference/KillCache.bat"));
  struct stat St {};
  EXPECT_NE(stat((FHome / "client/Obsolete.bpl").c_str(), &St), 0);
  std::string Left;
  RunCommand("ls -a " + FHome / "client" + " | grep -E '~(new|del)$'", &Left);
  EXPECT_EQ(Left, "");

  // The client was started again with the remaining switches and /AFTERUPDATE.
  std::string Started;
  for (int I = 0; I < 50 && Started.empty(); ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (stat((FHome / "client/client-started.txt").c_str(), &St) == 0) Started = ReadFile(FHome / "client/client-started.txt");
  }
  EXPECT_EQ(Started, "MainController.exe started with: /PREFIX:A /ROOTPROCESS:" + Pid + " /AFTERUPDATE\n");

  std::vector<std::string> Lines = LogLines(ReadFile(FHome / "data/ClientUpdater/ClientLog/NerimBoot_A.log"));
  EXPECT_TRUE(InOrder(Lines, {"Updater is starting..", "Controller stopping...", "Update kind: 1",
                              "Updater finished", "Connection closing...", "Connection close: ok"}))
      << ReadFile(FHome / "data/ClientUpdater/ClientLog/NerimBoot_A.log");
  ASSERT_GE(Lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(Lines.end() - 3, Lines.end()),
            (std::vector<std::string>{"Updater finished", "Connection closing...", "Connection close: ok"}));
  EXPECT_EQ(Server.Terminate(), 0);
}

TEST_F(StartupE2ETest, StoppedServerIsReportedAndTheSettingsAreShown) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(FHome / "reference", {}, FHome / "appserver.log"));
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
  EXPECT_EQ(ReadFile(FHome / "client/Core.bpl"), "Core package, version 1 (old build)\n");
}

}  // namespace
