/*
 * Starts the built updater as a separate process and checks its exit code, its output and its log.
 * The fixture's runs keep their data in a temporary home, so each test finds fresh folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/NamedMutex.h"

namespace {

// Runs the real program with its log, registry and runtime folder in a temporary home.
class StartupTest : public ::testing::Test {
 protected:
  // The XDG rules ask for a runtime folder that only its owner can enter; a warning about wider
  // rights could land in the captured output.
  void SetUp() override { chmod(FHome.Path().c_str(), 0700); }
  int RunUpdater(const std::string& AArgs, std::string& AOut) {
    // Without the display variables the program finds no desktop, and error output is merged into
    // AOut.
    return RunCommand("unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; XDG_DATA_HOME=" + FHome / "data" + " XDG_CONFIG_HOME=" + FHome / "config" +
                          " XDG_RUNTIME_DIR=" + FHome.Path() + " " UPDATER_EXE " " + AArgs + " 2>&1",
                      &AOut);
  }
  std::string LogPath(const std::string& AName = "NerimBoot.log") {
    return FHome / ("data/ClientUpdater/ClientLog/" + AName);
  }
  TTempDir FHome;
};

TEST_F(StartupTest, MissingSettingsFileEndsTheStartUpWithItsError) {
  std::string Out;
  EXPECT_EQ(RunUpdater("/PREFIX:A /INI:" + FHome / "missing.ini", Out), 1) << Out;
  std::string Message = "Не найден файл параметров \"" + FHome / "missing.ini" + "\"";
  EXPECT_NE(Out.find(Message), std::string::npos) << Out;
  // /PREFIX:A also goes into the log's name, NerimBoot_A.log.
  EXPECT_EQ(LogLines(ReadFile(LogPath("NerimBoot_A.log"))),
            (std::vector<std::string>{"Updater is starting..", "ENError: " + Message}));
}

TEST_F(StartupTest, SecondUpdaterLeavesNoLogLineAndExitsZero) {
  // This process must use the same runtime folder as the child, or the child would not see the
  // mutex held here.
  TEnvGuard Runtime("XDG_RUNTIME_DIR", FHome.Path());
  bool Existed = false;
  auto Running = TNamedMutex::Create("Orvel Soft Mutex: updater", Existed);
  ASSERT_TRUE(Running);
  std::string Out;
  EXPECT_EQ(RunUpdater("/UPDATEMODE", Out), 0) << Out;
  EXPECT_EQ(Out, "");
  struct stat St {};
  EXPECT_NE(stat(LogPath().c_str(), &St), 0);
}

TEST(Startup, HelpTextNamesTheSwitches) {
  std::string Out;
  ASSERT_EQ(RunCommand(UPDATER_EXE " /? 2>&1", &Out), 0);
  EXPECT_NE(Out.find("/UPDATEMODE"), std::string::npos);
}

}  // namespace
