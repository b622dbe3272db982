#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Runs the real program with its run log in a temporary application data folder.
TEST(Startup, WritesTheFirstLineOfTheRunLog) {
  TTempDir Data;
  std::string Out;
  ASSERT_EQ(RunCommand("XDG_DATA_HOME=" + Data.Path() + " " UPDATER_EXE " 2>&1", &Out), 0) << Out;
  std::string Log = ReadFile(Data / "ClientUpdater/ClientLog/NerimBoot.log");
  ASSERT_GE(Log.size(), 20u);
  EXPECT_EQ(Log.substr(19), " Updater is starting..\r\n");
}

TEST(Startup, HelpTextNamesTheSwitches) {
  std::string Out;
  ASSERT_EQ(RunCommand(UPDATER_EXE " /? 2>&1", &Out), 0);
  EXPECT_NE(Out.find("/UPDATEMODE"), std::string::npos);
}

}  // namespace
