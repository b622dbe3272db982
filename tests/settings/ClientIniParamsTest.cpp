/*
 * Checks how connection settings are picked out of an ini file and looked up by name. A typical
 * test writes a file into the fixture's temporary folder, points the global ConnectionIniPath at
 * it and asks free functions, which load one shared list on first use. That list outlives a change
 * of path or content, so a second file within one test needs ResetConnectionSettings first. The
 * last test fills a list object of its own and needs neither file nor fixture.
 */
#include "settings/ClientIniParams.h"

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "TestSupport.h"
#include "common/ClientNames.h"

namespace {

using Lines = std::vector<std::string>;

// Points ConnectionIniPath at a file of the temporary folder and starts every test
// with the list not loaded.
class ConnectionSettingsTest : public ::testing::Test {
 protected:
  ConnectionSettingsTest() { ResetConnectionSettings(); }
  ~ConnectionSettingsTest() override {
    ResetConnectionSettings();
    ConnectionIniPath = FSavedPath;
  }
  // Overwrites the same file and does not reset the list, so content written after a lookup stays
  // unseen until the next reset.
  void UseFile(const std::string& AContent) {
    WriteFile(Dir / "Nerim2Clnt.ini", AContent);
    ConnectionIniPath = Dir / "Nerim2Clnt.ini";
  }

  TTempDir Dir;

 private:
  std::string FSavedPath = ConnectionIniPath;
};

// A number setting that cannot be taken as it is falls back to its default: a typo
// in the settings never fails a run.
TEST_F(ConnectionSettingsTest, ANumberSettingFallsBackToItsDefaultUnlessAWholeNumberAtLeastTheMinimum) {
  UseFile("[COMMON]\r\nWait=15\r\nPadded= 7 \r\nZero=0\r\nNegative=-1\r\nWord=abc\r\nHalf=1.5\r\n");
  struct Case {
    const char* Name;
    int Minimum;
    int Expected;
  };
  // The minimum itself is accepted: Zero gives 0 with minimum 0 but the default 60 with minimum 1.
  // Half is not cut down to 1.
  for (const Case& C : {Case{"Wait", 0, 15}, Case{"Padded", 0, 7}, Case{"Zero", 0, 0}, Case{"Zero", 1, 60},
                        Case{"Negative", 0, 60}, Case{"Word", 0, 60}, Case{"Half", 0, 60}, Case{"Missing", 0, 60}})
    EXPECT_EQ(GetConnectionNumber(C.Name, 60, C.Minimum), C.Expected) << C.Name << " " << C.Minimum;
}

TEST_F(ConnectionSettingsTest, AFileWithoutSectionsServesItsLinesUnchanged) {
  UseFile("ServerMode=HTTP\r\nHost = srv\r\nLibPath=a.ocx;b.ocx\r\n");
  EXPECT_EQ(GetConnectionSetting("servermode"), "HTTP");
  EXPECT_EQ(GetConnectionSetting("LIBPATH"), "a.ocx;b.ocx");
  EXPECT_EQ(GetConnectionSetting("Host"), "") << "the name part is \"Host \"";
  // The lines come back sorted, not in file order, and "Host = srv" keeps its spaces.
  EXPECT_EQ(ConnectionSettings().Lines(), (Lines{"Host = srv", "LibPath=a.ocx;b.ocx", "ServerMode=HTTP"}));
}

TEST_F(ConnectionSettingsTest, ServerModeSelectsTheSectionOfItsName) {
  UseFile(
      "[COMMON]\nLibPath=x.ocx\n"
      "[SERVER]\nServerMode=http\nInteractive=1\n"
      "[HTTP]\nURL=http://srv/\n"
      "[CORBA]\nPort=2809\n"
      "[OTHER]\nSecret=1\n");
  EXPECT_EQ(ConnectionSettings().Lines(),
            (Lines{"Interactive=1", "LibPath=x.ocx", "ServerMode=http", "URL=http://srv/"}));
}

TEST_F(ConnectionSettingsTest, ServerAndCorbaWithoutModeServeCorba) {
  struct Case {
    const char* Name;
    const char* Server;
  };
  const Case Cases[] = {
      {"no ServerMode", "[SERVER]\nHost=srv\n"},
      {"empty ServerMode", "[SERVER]\nHost=srv\nServerMode=\n"},
      {"ServerMode in COMMON only empty", "[COMMON]\nServerMode=\n[SERVER]\nHost=srv\n"},
  };
  for (const Case& C : Cases) {
    // The cases share one fixture object; without this reset the second would be answered from the
    // first one's list.
    ResetConnectionSettings();
    UseFile(std::string(C.Server) + "[CORBA]\nPort=2809\n[HTTP]\nURL=http://srv/\n");
    // ServerMode=CORBA is in none of the files; it takes the place of an empty ServerMode line
    // instead of standing beside it.
    EXPECT_EQ(ConnectionSettings().Lines(), (Lines{"Host=srv", "Port=2809", "ServerMode=CORBA"})) << C.Name;
  }
}

TEST_F(ConnectionSettingsTest, WithoutModeOrCorbaOnlyCommonAndServerAreServed) {
  UseFile("[SERVER]\nHost=srv\n[HTTP]\nURL=http://srv/\n");
  EXPECT_EQ(ConnectionSettings().Lines(), Lines{"Host=srv"});
  EXPECT_EQ(GetConnectionSetting("ServerMode"), "");
}

TEST_F(ConnectionSettingsTest, TheLineThatSortsFirstWinsAndEqualLinesAreDropped) {
  UseFile(
      "[COMMON]\nTimeout=20\nHost=A\n"
      "[SERVER]\nTimeout=100\nhost=a\nServerMode=HTTP\n"
      "[HTTP]\nHOST=b\n");
  // Lines sort as text, not as numbers: "1" comes before "2", so 100 wins although 20 is read from
  // the file first.
  EXPECT_EQ(GetConnectionSetting("timeout"), "100");
  EXPECT_EQ(GetConnectionSetting("Host"), "A");
  EXPECT_EQ(ConnectionSettings().Lines(), (Lines{"Host=A", "HOST=b", "ServerMode=HTTP", "Timeout=100", "Timeout=20"}));
}

TEST_F(ConnectionSettingsTest, AMissingSettingIsEmpty) {
  UseFile("[SERVER]\nHost=srv\n");
  EXPECT_EQ(GetConnectionSetting("Port"), "");
  EXPECT_EQ(GetConnectionSetting(""), "");
}

TEST_F(ConnectionSettingsTest, EncodedFilesAreDecoded) {
  UseFile("\xEF\xBB\xBF[SERVER]\r\nName=Сервер\r\n");
  EXPECT_EQ(GetConnectionSetting("Name"), "Сервер");
  ResetConnectionSettings();
  // The length is passed because the text holds zero bytes: a mark of 2 bytes and 5 characters of
  // 2 bytes make 12.
  UseFile(std::string("\xFF\xFE" "N\0=\0\x21\x04\r\0\n\0", 12));
  EXPECT_EQ(GetConnectionSetting("N"), "С");
}

TEST_F(ConnectionSettingsTest, TheListIsLoadedOnce) {
  UseFile("[SERVER]\nHost=one\n");
  EXPECT_EQ(GetConnectionSetting("Host"), "one");
  UseFile("[SERVER]\nHost=two\n");
  EXPECT_EQ(GetConnectionSetting("Host"), "one");
  ResetConnectionSettings();
  EXPECT_EQ(GetConnectionSetting("Host"), "two");
}

TEST_F(ConnectionSettingsTest, NoFileNameGivesAnEmptyList) {
  ConnectionIniPath = "";
  EXPECT_TRUE(ConnectionSettings().Lines().empty());
}

TEST_F(ConnectionSettingsTest, AFileThatCannotBeReadRaisesOnceAndIsNotRetried) {
  ConnectionIniPath = Dir / "missing.ini";
  EXPECT_EQ(ErrorOf([] { GetConnectionSetting("Host"); }).rfind("EFOpenError: Cannot open file", 0), 0u);
  // The failed load counts as done, so the error shows once and later lookups go on without it.
  EXPECT_EQ(ErrorOf([] { GetConnectionSetting("Host"); }), "no error");
}

TEST(ConnectionSettingsList, SetValueReplacesTheFirstLineOfTheName) {
  TConnectionSettingsList List;
  List.AddLines({"b=2", "a=", "A=", "c=3"});
  EXPECT_EQ(List.Lines(), (Lines{"a=", "b=2", "c=3"}));
  // The whole line is replaced, so the name takes the new spelling too: "a=" becomes "A=1".
  List.SetValue("A", "1");
  EXPECT_EQ(List.Lines(), (Lines{"A=1", "b=2", "c=3"}));
  List.SetValue("d", "4");
  EXPECT_EQ(List.Value("D"), "4");
  EXPECT_EQ(List.IndexOfName("zz"), -1);
}

}  // namespace
