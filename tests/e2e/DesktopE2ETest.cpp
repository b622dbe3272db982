// The updater on a desktop: a virtual X server (Xvfb) is the display, xdotool is the
// user who clicks and types, and the real updater.exe runs against the peer server.
// Started by hand it shows the settings window; "Общая папка" with a path and OK
// update the client folder and end the program; Cancel ends it with the registry
// as it was; started by the client with the server out of reach, the error box comes
// first, then the settings window, and closing it starts the client again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"

namespace {

const char* const Title = "Обновление клиентской части";

// A virtual X server on a free display number, for the life of the object; ready
// once Display() is not empty.
class TVirtualDisplay {
 public:
  TVirtualDisplay() {
    for (int Number = 100 + getpid() % 400, Tries = 0; Tries < 50 && FDisplay.empty(); ++Number, ++Tries) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(Number) + "-lock")) continue;
      if (Start(Number)) FDisplay = ":" + std::to_string(Number);
    }
  }
  ~TVirtualDisplay() { Stop(); }
  const std::string& Display() const { return FDisplay; }
  // The display goes away at once, as when the X server dies.
  void Kill() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

 private:
  // Starts the server on the display and waits up to ten seconds for it to answer;
  // false when the display belongs to another server (another test may have
  // started one on the same number at the same moment).
  bool Start(int ANumber) {
    const std::string Display = ":" + std::to_string(ANumber);
    FPid = fork();
    if (FPid == 0) {
      int Null = open("/dev/null", O_WRONLY);
      dup2(Null, STDOUT_FILENO);
      dup2(Null, STDERR_FILENO);
      // -noreset: the server does not reset itself when its last client (the
      // readiness check below) goes, just as the updater connects.
      execlp("Xvfb", "Xvfb", Display.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int I = 0; I < 100; ++I) {
      if (waitpid(FPid, nullptr, WNOHANG) == FPid) {  // ended: the display was taken
        FPid = -1;
        return false;
      }
      if (LockOwner(ANumber) == FPid && RunCommand("DISPLAY=" + Display + " xdpyinfo >/dev/null 2>&1") == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Stop();
    return false;
  }
  // The process id that the display's lock file names, -1 for none.
  static pid_t LockOwner(int ANumber) {
    std::ifstream Lock("/tmp/.X" + std::to_string(ANumber) + "-lock");
    long Pid = -1;
    return Lock >> Pid ? static_cast<pid_t>(Pid) : -1;
  }
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

  pid_t FPid = -1;
  std::string FDisplay;
};

class DesktopE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    if (RunCommand("command -v Xvfb && command -v xdotool && command -v xdpyinfo") != 0)
      GTEST_SKIP() << "Xvfb, xdotool and xdpyinfo are needed";
    ASSERT_FALSE(FScreen.Display().empty()) << "Xvfb did not start";
    ASSERT_NO_FATAL_FAILURE(CopySamples());
  }
  void TearDown() override {
    if (FUpdater > 0) WaitUpdater(FUpdater);
  }

  void Start(const std::string& AArgs) { FUpdater = StartUpdater(AArgs, "DISPLAY=" + FScreen.Display()); }
  int Finish() {
    int Code = WaitUpdater(FUpdater);
    FUpdater = -1;
    return Code;
  }
  // xdotool on the virtual display; its output in AOut when given.
  int Xdo(const std::string& AArgs, std::string* AOut = nullptr) {
    return RunCommand("DISPLAY='" + FScreen.Display() + "' timeout 20 xdotool " + AArgs, AOut);
  }
  // The windows captioned with the application title, in the order of their
  // creation; waits up to 20 s for at least ACount of them.
  std::vector<std::string> Windows(size_t ACount) {
    std::vector<std::string> Ids;
    for (int I = 0; I < 200; ++I) {
      std::string Out;
      Xdo(std::string("search --onlyvisible --name '^") + Title + "$'", &Out);
      Ids.clear();
      std::istringstream Words(Out);
      for (std::string Id; Words >> Id;) Ids.push_back(Id);
      if (Ids.size() >= ACount) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Ids;
  }
  // A click at a point of the window's client area.
  void Click(const std::string& AWindow, int AX, int AY) {
    ASSERT_EQ(Xdo("mousemove --window " + AWindow + " " + std::to_string(AX) + " " + std::to_string(AY) +
                  " click 1"),
              0);
  }
  // A key to the window, which takes the focus first, until the window goes (a
  // window that has only just appeared may not take keys yet); false when it stays.
  bool PressUntilGone(const std::string& AWindow, const std::string& AKey) {
    for (int I = 0; I < 20; ++I) {
      Xdo("windowfocus --sync " + AWindow + " key " + AKey);
      for (int J = 0; J < 5; ++J) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string Visible;
        Xdo("search --onlyvisible --name '.'", &Visible);
        std::istringstream Ids(Visible);
        if (std::find(std::istream_iterator<std::string>(Ids), {}, AWindow) == std::istream_iterator<std::string>())
          return true;
      }
    }
    return false;
  }

  // Started by hand against a server that leaves the update kind to the
  // workstation: the settings window's id (empty when it did not show).
  std::string StartByHand(TAppServerProcess& AServer) {
    EXPECT_TRUE(AServer.Start(Home("reference"), {"--update-type", "3"}, Home("appserver.log")));
    WriteSettings(AServer.Port());
    Start("");
    std::vector<std::string> Shown = Windows(1);
    EXPECT_EQ(Shown.size(), 1u) << ReadFile(Home("updater.out"));
    // A window that has only just appeared may not take clicks yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Shown.empty() ? "" : Shown[0];
  }
  // OK of the settings window, then OK of the box that the run ends with.
  void RunWithOk(const std::string& ASettings) {
    Click(ASettings, OkX, OkY);
    std::vector<std::string> Now = Windows(2);
    ASSERT_EQ(Now.size(), 2u) << LogText();
    EXPECT_TRUE(PressUntilGone(Now[1] == ASettings ? Now[0] : Now[1], "Return"));
  }
  // The user's registry tree of the updater as a .reg text.
  std::string Registry() {
    std::string Out;
    // The export is UTF-16, as regedit writes it: read here as UTF-8.
    RunCommand("XDG_CONFIG_HOME=" + Home("config") + " " UPDATER_REG_EXE
               " export 'HKCU\\Software\\Orvel' | iconv -f UTF-16 -t UTF-8",
               &Out);
    return Out;
  }
  // Points of the settings window's controls.
  static constexpr int ShareX = 19, ShareY = 32, PathX = 190, PathY = 51, RemoteX = 19, RemoteY = 86, OkX = 371,
                       OkY = 192, CancelX = 457, CancelY = 192;

  TVirtualDisplay FScreen;
  pid_t FUpdater = -1;
};

TEST_F(DesktopE2ETest, TheShareChosenInTheSettingsWindowUpdatesTheClientFolder) {
  TAppServerProcess Server;
  const std::string Settings = StartByHand(Server);
  ASSERT_FALSE(Settings.empty());
  Click(Settings, ShareX, ShareY);
  Click(Settings, PathX, PathY);
  ASSERT_EQ(Xdo("type --delay 2 '" + Home("reference") + "'"), 0);
  RunWithOk(Settings);
  EXPECT_EQ(Finish(), 0) << ReadFile(Home("updater.out"));

  EXPECT_EQ(ReadFile(Client("Core.bpl")), ReadFile(Home("reference/Core.bpl")));
  EXPECT_FALSE(std::filesystem::exists(Client("Obsolete.bpl")));
  EXPECT_TRUE(InOrder(Log(), {"Updater is starting..", "Controller stopping...", "Update kind: 1",
                              "Сообщение (информация): Процесс обновления завершен", "Updater finished",
                              "Connection closing...", "Connection close: ok"}))
      << LogText();
  EXPECT_EQ(Server.Terminate(), 0);
}

// "Удаленное соединение" while the session of the start-up is open: no second login,
// the update comes from the server.
TEST_F(DesktopE2ETest, TheRemoteKindUsesTheOpenSessionAndUpdatesFromTheServer) {
  TAppServerProcess Server;
  const std::string Settings = StartByHand(Server);
  ASSERT_FALSE(Settings.empty());
  Click(Settings, RemoteX, RemoteY);
  RunWithOk(Settings);
  EXPECT_EQ(Finish(), 0) << ReadFile(Home("updater.out"));
  EXPECT_EQ(ReadFile(Client("Core.bpl")), ReadFile(Home("reference/Core.bpl")));
  EXPECT_TRUE(InOrder(Log(), {"Update kind: 2", "Update from server..."})) << LogText();
  EXPECT_EQ(ServerLogLines(Home("appserver.log"), {"action=SESSIONPROVIDER.login"}).size(), 1u);
  EXPECT_EQ(Server.Terminate(), 0);
}

// The remote kind without a session (the server went away): OK tries to connect,
// shows why it could not, and the window stays for another choice.
TEST_F(DesktopE2ETest, AFailedConnectionForTheRemoteKindLeavesTheWindowOpen) {
  TAppServerProcess Stopped;
  ASSERT_TRUE(Stopped.Start(Home("reference"), {}, Home("appserver.log")));
  WriteSettings(Stopped.Port());
  Stopped.Terminate();
  Start("");
  std::vector<std::string> Shown = Windows(1);
  ASSERT_EQ(Shown.size(), 1u) << ReadFile(Home("updater.out"));
  EXPECT_TRUE(PressUntilGone(Shown[0], "Return"));  // the start-up's error box
  std::vector<std::string> Settings = Windows(1);
  ASSERT_EQ(Settings.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Click(Settings[0], RemoteX, RemoteY);
  Click(Settings[0], OkX, OkY);
  std::vector<std::string> Now = Windows(2);
  ASSERT_EQ(Now.size(), 2u) << LogText();
  EXPECT_TRUE(PressUntilGone(Now[1] == Settings[0] ? Now[0] : Now[1], "Return"));
  EXPECT_EQ(Windows(1), Settings) << "the settings window stays";
  EXPECT_TRUE(PressUntilGone(Settings[0], "Escape"));
  EXPECT_EQ(Finish(), 2) << ReadFile(Home("updater.out"));
  EXPECT_TRUE(LogHasLine("", "Не удалось подключиться к серверу приложения.  ")) << LogText();
}

TEST_F(DesktopE2ETest, CancelEndsTheProgramWithTheRegistryAsItWas) {
  TAppServerProcess Server;
  const std::string Settings = StartByHand(Server);
  ASSERT_FALSE(Settings.empty());
  const std::string Before = Registry();
  Click(Settings, ShareX, ShareY);
  Click(Settings, PathX, PathY);
  ASSERT_EQ(Xdo("type --delay 2 /somewhere/else"), 0);
  Click(Settings, CancelX, CancelY);
  EXPECT_EQ(Finish(), 2) << ReadFile(Home("updater.out"));
  EXPECT_EQ(Registry(), Before);
  EXPECT_NE(Before.find("Updater"), std::string::npos) << Before;
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 1 (old build)\n");
}

TEST_F(DesktopE2ETest, WithTheServerOutOfReachTheClientsRunShowsTheErrorThenTheSettingsAndRestartsTheClient) {
  TAppServerProcess Stopped;
  ASSERT_TRUE(Stopped.Start(Home("reference"), {}, Home("appserver.log")));
  WriteSettings(Stopped.Port());
  Stopped.Terminate();
  Start("/UPDATEMODE /PREFIX:A");
  std::vector<std::string> Shown = Windows(1);
  ASSERT_EQ(Shown.size(), 1u) << FScreen.Display() << ReadFile(Home("updater.out"));
  EXPECT_TRUE(LogHasLine("A", "Не удалось подключиться к серверу приложения.")) << LogText("A");
  EXPECT_FALSE(std::filesystem::exists(Client("client-started.txt"))) << "the client started before the window closed";
  EXPECT_TRUE(PressUntilGone(Shown[0], "Return"));  // the error box's OK
  std::vector<std::string> Settings = Windows(1);
  ASSERT_EQ(Settings.size(), 1u);
  EXPECT_TRUE(PressUntilGone(Settings[0], "Escape"));
  EXPECT_EQ(Finish(), 1) << ReadFile(Home("updater.out"));
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /PREFIX:A /AFTERUPDATE\n");
}

TEST_F(DesktopE2ETest, AnIgnorableServerErrorShowsTheErrorListAndYesRepeatsTheJobToTheEnd) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(Home("reference"), {"--update-type", "0", "--fail", "compare_files=error,count=1"},
                           Home("appserver.log")));
  WriteSettings(Server.Port());
  Start("/UPDATEMODE /PREFIX:A");
  std::vector<std::string> Shown = Windows(1);
  ASSERT_EQ(Shown.size(), 1u) << ReadFile(Home("updater.out"));
  EXPECT_TRUE(PressUntilGone(Shown[0], "Return"));  // "Да", the default button
  EXPECT_EQ(Finish(), 0) << ReadFile(Home("updater.out"));
  EXPECT_TRUE(LogHasLine("A", "Сообщение (ошибка): Ошибки при выполнении операции. Игнорировать?")) << LogText("A");
  EXPECT_EQ(ReadFile(Client("Core.bpl")), ReadFile(Home("reference/Core.bpl")));
  EXPECT_EQ(ServerLogLines(Home("appserver.log"), {"action=CLIENTUPDATE.compare_files"}).size(), 2u);
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /PREFIX:A /AFTERUPDATE\n");
}

// The X server dies while the client's run waits for the server's answer: Qt ends
// the program, but the run ends as a failed one first: the client folder as it
// was, the reason in the log, the client started again.
TEST_F(DesktopE2ETest, ARunWhoseDisplayDiesEndsAsAFailedRunAndStartsTheClient) {
  TAppServerProcess Server;
  ASSERT_TRUE(Server.Start(Home("reference"), {"--update-type", "0", "--slow", "compare_files=8000"},
                           Home("appserver.log")));
  WriteSettings(Server.Port());
  const std::string Before = TreeSnapshot(Client(""), {".~new", "client-started.txt"});
  Start("/UPDATEMODE /PREFIX:A");
  bool Asked = false;
  for (int I = 0; I < 200 && !Asked; ++I) {
    Asked = !ServerLogLines(Home("appserver.log"), {"action=CLIENTUPDATE.compare_files"}).empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(Asked) << LogText("A");
  FScreen.Kill();
  EXPECT_EQ(Finish(), 1) << ReadFile(Home("updater.out"));
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /PREFIX:A /AFTERUPDATE\n");
  EXPECT_TRUE(LogHasLine("A", "Ошибка в процессе обновления. Текст ошибки: соединение с экраном потеряно: "
                              "The X11 connection broke"))
      << LogText("A");
  EXPECT_EQ(TreeSnapshot(Client(""), {".~new", "client-started.txt"}), Before);
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 1 (old build)\n");
}

}  // namespace
