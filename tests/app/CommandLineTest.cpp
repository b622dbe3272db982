/*
 * Checks how a command line is split into entries, searched for switches, changed and written back
 * as text. Most tests build a TCommandLineSwitches from ready entries through the Switches helper
 * and compare its entries or lookups; the splitter tests feed SplitCommandLine raw text. The round
 * trip ties both halves together, since text that GetSwitchesText writes has to split into the
 * same entries again.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TCommandLineSwitches Switches(std::vector<std::string> AEntries) { return TCommandLineSwitches(std::move(AEntries)); }

TEST(CommandLine, SwitchLookupsIgnoreCase) {
  TCommandLineSwitches S = Switches({"/UPDATEMODE", "/ROOTPROCESS:123", "/prefix:A:B", "/INSTANCE", "/EMPTY:"});
  struct Case {
    const char* Name;
    bool Has;
    const char* Value;
  };
  // The value starts after the first colon, so /prefix:A:B gives A:B. /EMPTY: is present with an
  // empty value and does not fall back to dflt, which is returned just for a missing switch.
  const Case Cases[] = {
      {"/updatemode", true, ""},      {"/ROOTPROCESS", true, "123"}, {"/PREFIX", true, "A:B"},
      {"/instance", true, ""},        {"/EMPTY", true, ""},          {"/REGNAME", false, "dflt"},
      {"/ROOTPROCESS:123", true, ""},  // a whole entry counts, but has no value of its own
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(S.HasSwitch(C.Name), C.Has) << C.Name;
    EXPECT_EQ(S.GetSwitchValue(C.Name, "dflt"), C.Value) << C.Name;
  }
  EXPECT_TRUE(Switches({"/UPDATEMODE:1"}).HasSwitch("/updatemode"));
}

TEST(CommandLine, RemoveSwitchTakesOnlyTheFormWithoutValue) {
  TCommandLineSwitches S = Switches({"/A", "/UPDATEMODE", "/B:1"});
  S.RemoveSwitch("/updatemode");
  EXPECT_EQ(S.Entries(), (std::vector<std::string>{"/A", "/B:1"}));
  // The entry is /B:1, which carries a value, so nothing is removed and both entries stay.
  S.RemoveSwitch("/B");
  EXPECT_EQ(S.Entries().size(), 2u);
}

TEST(CommandLine, RemoveSwitchEntriesTakesEveryFormOfTheSwitchAndNothingElse) {
  TCommandLineSwitches S =
      Switches({"/UPDATEMODE:1", "/?", "/updatemode", "/UPDATEMODEX", "-h", "/UpdateMode:", "--help", "/PREFIX:A"});
  S.RemoveSwitchEntries("/UPDATEMODE");
  EXPECT_EQ(S.Entries(), (std::vector<std::string>{"/?", "/UPDATEMODEX", "-h", "--help", "/PREFIX:A"}));
  EXPECT_FALSE(S.HasSwitch("/UPDATEMODE"));
}

TEST(CommandLine, SwitchesTextQuotesWhatNeedsItAndSurvivesTheSplitter) {
  TCommandLineSwitches S = Switches({"/PREFIX:A", "/UPDATESHAREPATH:\\\\srv\\my share"});
  EXPECT_EQ(S.GetSwitchesText(), "/PREFIX:A \"/UPDATESHAREPATH:\\\\srv\\my share\"");
  EXPECT_EQ(Switches({}).GetSwitchesText(), "");
  const std::vector<std::string> RoundTrips[] = {
      {"/PREFIX:A", "/UPDATESHAREPATH:\\\\srv\\my share"},
      {"say \"hi\"", "tab\there", "", "\"", "a\"\"b", "/X:\"quoted\""},
      {"new\nline", "   ", "/CACHE:C:\\Program Files\\x"},
  };
  // Entries that are empty, blank, or hold quotes, tabs or line breaks must come back unchanged,
  // in number as well as in content.
  for (const auto& Entries : RoundTrips) EXPECT_EQ(SplitCommandLine(Switches(Entries).GetSwitchesText()), Entries);
}

TEST(CommandLine, SplitTakesControlCharactersOutsideQuotesAsSeparators) {
  // A NUL outside quotes once ended the splitter's word loop without moving on: the
  // split never ended and filled the memory with empty arguments.
  EXPECT_EQ(SplitCommandLine(std::string("\"\" \0\0\"y", 7)), (std::vector<std::string>{"", "y"}));
  EXPECT_EQ(SplitCommandLine(std::string("/A\0/B", 5)), (std::vector<std::string>{"/A", "/B"}));
  // Inside quotes a NUL is ordinary content. The explicit lengths here are needed because a plain
  // literal would end at its first NUL.
  EXPECT_EQ(SplitCommandLine(std::string("\"a\0b\"", 5)), (std::vector<std::string>{std::string("a\0b", 3)}));
}

TEST(CommandLine, JoinName) {
  EXPECT_EQ(JoinName("A", ""), "A");
  // The underscore appears just when both parts are non-empty.
  EXPECT_EQ(JoinName("A", "R"), "A_R");
  EXPECT_EQ(JoinName("", "R"), "R");
  EXPECT_EQ(JoinName("", ""), "");
}

}  // namespace
