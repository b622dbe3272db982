#include "common/RunLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "TestSupport.h"
#include "platform/OSError.h"
#include "platform/SysExceptions.h"

namespace {

// Points the run log at a temporary application data folder for one test.
class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLogFolder();
    LogSuffix.clear();
  }
  void TearDown() override {
    LogSuffix.clear();
    LogFolder.clear();
  }
  std::string LogText(const std::string& AName = "NerimBoot.log") { return ReadFile(LogFolder + AName); }

  TTempDir FData;
  TEnvGuard FXdg{"XDG_DATA_HOME", FData.Path()};
};

TEST_F(RunLogTest, FolderIsBelowTheApplicationDataFolder) {
  EXPECT_EQ(LogFolder, FData.Path() + "/ClientUpdater/ClientLog/");
  struct stat St {};
  EXPECT_EQ(stat(LogFolder.c_str(), &St), 0);
}

TEST_F(RunLogTest, LinesAreAppendedWithTimeStampAndCrLf) {
  WriteLog("Updater is starting..");
  WriteLog("Обновление завершено");
  std::string Text = LogText();
  ASSERT_EQ(Text.size(), 20 + 21 + 2 + 20 + std::string("Обновление завершено").size() + 2);
  EXPECT_EQ(Text.substr(20, 23), "Updater is starting..\r\n");
  EXPECT_EQ(Text.substr(Text.size() - 2), "\r\n");
  // dd.mm.yyyy hh:mm:ss
  EXPECT_EQ(Text[2], '.');
  EXPECT_EQ(Text[5], '.');
  EXPECT_EQ(Text[13], ':');
  EXPECT_EQ(Text[19], ' ');
}

// A name with a line break cannot end its line or forge another one, nor put
// terminal controls into the file; the log's own line ends stay CR LF.
TEST_F(RunLogTest, ControlCharactersOfATextAreEscapedAndOneEventIsOneLine) {
  WriteLog("Копируется файл: Evil.bpl\r\n01.01.2026 10:00:00 Updater finished\x1b[2J");
  WriteLog("next");
  std::string Text = LogText();
  EXPECT_EQ(LogLines(Text), (std::vector<std::string>{
                                "Копируется файл: Evil.bpl\\r\\n01.01.2026 10:00:00 Updater finished\\x1b[2J", "next"}));
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 2);
  EXPECT_EQ(std::count(Text.begin(), Text.end(), '\r'), 2);
  EXPECT_EQ(Text.find('\x1b'), std::string::npos);
}

TEST_F(RunLogTest, SuffixNamesTheFileAndIsReadOnEveryLine) {
  WriteLog("first");
  LogSuffix = "A";
  EXPECT_EQ(LogFileName(), "NerimBoot_A.log");
  WriteLog("second");
  EXPECT_NE(LogText().find("first"), std::string::npos);
  EXPECT_EQ(LogText().find("second"), std::string::npos);
  EXPECT_NE(LogText("NerimBoot_A.log").find("second"), std::string::npos);
}

TEST(RunLogFormat, MidnightCarriesTheDateAlone) {
  EXPECT_EQ(FormatLogTime(EncodeDate(2026, 12, 14)), "14.12.2026");
  EXPECT_EQ(FormatLogTime(EncodeDate(2026, 12, 14) + EncodeTime(9, 5, 31, 0)), "14.12.2026 09:05:31");
  EXPECT_EQ(FormatLogTime(EncodeDate(2026, 1, 2) + EncodeTime(0, 0, 0, 1)), "02.01.2026 00:00:00");
}

TEST_F(RunLogTest, NeverFailsTheCaller) {
  // A read-only log file, a missing folder, a path that cannot be a file, a folder
  // in the place of the file: each call returns normally and leaves the thread's
  // error state as it was.
  WriteLog("x");
  chmod((LogFolder + "NerimBoot.log").c_str(), 0444);
  std::string Saved = LogFolder;
  const std::string Folders[] = {Saved, FData.Path() + "/missing/", "/proc/1/no\x01such/", ""};
  SetLastOSError(1234);
  for (const std::string& Folder : Folders) {
    LogFolder = Folder;
    EXPECT_NO_THROW(WriteLog("line"));
    EXPECT_NO_THROW(LogException(EAbort()));
  }
  LogFolder = Saved;
  ASSERT_EQ(mkdir((Saved + "NerimBoot_D.log").c_str(), 0700), 0);
  LogSuffix = "D";
  EXPECT_NO_THROW(WriteLog("line"));
  EXPECT_EQ(GetLastOSError(), 1234);
  struct stat St {};
  EXPECT_NE(stat((FData.Path() + "/missing").c_str(), &St), 0);
}

TEST_F(RunLogTest, ExceptionsAreLoggedWithTheirClassName) {
  LogException(EConvertError("bad number"));
  LogException(std::runtime_error("plain"));
  std::string Text = LogText();
  EXPECT_NE(Text.find(" EConvertError: bad number\r\n"), std::string::npos);
  EXPECT_NE(Text.find(" Exception: plain\r\n"), std::string::npos);
}

}  // namespace
