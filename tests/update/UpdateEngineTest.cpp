/*
 * Tests the operations that TUpdateEngine offers apart from an update run: choosing a folder from
 * a path list, collecting the masks of named resources, setting a client file aside, starting the
 * updater and finding the client folder. They work on process-wide state, such as the updater
 * parameters, the transaction instance, the command line switches and the folder override, so each
 * test sets what it needs before the call. Results are read from return values, the client folder,
 * the log and the recorded interaction.
 */
#include "update/UpdateEngine.h"

#include <gtest/gtest.h>

#include <chrono>

#include "FaultyFileSystem.h"
#include "UpdateFixture.h"
#include "jobs/NError.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "update/UpdaterTransaction.h"

namespace {

using TStrings = std::vector<std::string>;

// The engine core alone: its operations that need no reference copy.
class TCoreEngine : public TUpdateEngine {
 public:
  // Both overrides do nothing, so what a test sees of this class comes from TUpdateEngine itself.
  bool IsUpdateNeeded() override { return false; }
  void UpdateFiles(const std::vector<std::string>&) override {}
};

class UpdateEngineTest : public TUpdateFixture {};

TEST_F(UpdateEngineTest, LookupPathGivesTheFirstExistingFolderAsWritten) {
  std::filesystem::create_directories(Dir / "Program Files/Client");
  std::filesystem::create_directories(Dir / "second");
  struct Case {
    std::string List;
    std::string Found;
  };
  // "/" binds tighter than "+", so Dir / "missing;" + Share is one list of two items, the missing
  // folder and the share. Blank items and blanks around an item are passed over. The unquoted
  // "Program Files/Client" falls into two parts, neither of which is an existing folder.
  const Case Cases[] = {
      {"  ;" + Dir / "missing;" + Share, Share},
      {" " + Share + "  ;" + Client, Share},
      {Share + "//", Share + "//"},  // the cleaned copy is tested, the item returned
      {"\"" + Dir / "Program Files/Client" + "\";" + Share, Dir / "Program Files/Client"},
      {Dir / "Program Files/Client", ""},  // without quotes the blank splits the path
      {Dir / "missing", ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(TUpdateEngine::LookupPath(C.List, false), C.Found) << C.List;
  // Only the two lists without an existing folder are logged, each quoted whole; with false as the
  // second argument the call then returns an empty string instead of raising.
  EXPECT_EQ(LogLines(), (TStrings{"Ни один путь из списка " + Dir / "Program Files/Client" + " не доступен. ",
                                  "Ни один путь из списка " + Dir / "missing" + " не доступен. "}));
  EXPECT_EQ(Interaction->Progress.front(), "cursor busy");
  EXPECT_EQ(Interaction->Progress.back(), "cursor normal");
}

TEST_F(UpdateEngineTest, LookupPathRaisesWhenAsked) {
  std::string List = Dir / "a;" + Dir / "b";
  try {
    TUpdateEngine::LookupPath(List, true);
    FAIL() << "no error";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Msg(), "Ни один путь из списка " + List + " не доступен. ");
    EXPECT_EQ(E.Code(), -1);
  }
  // The cursor has to come back to normal on the way out through the error as well.
  EXPECT_EQ(Interaction->Progress.back(), "cursor normal");
}

TEST_F(UpdateEngineTest, ResourceMasksComeFromTheNamedResourcesOnce) {
  UpdaterParams().SetResData(
      "<RESOURCELIST><RESOURCE>"
      "<RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"\"/><ITEM/>"
      "<ITEM PATH=\"MAINCONTROLLER.EXE\"/></ITEM></RESOURCE>"
      "<Resource NAME=\"CLIENT\"><ITEM><ITEM PATH=\"skipped.dll\"/></ITEM></Resource>"
      "<RESOURCE NAME=\"INI\"><ITEM><ITEM PATH=\"*.INI\"/><ITEM PATH=\"*.bpl\"/></ITEM></RESOURCE>"
      "<RESOURCE NAME=\"OTHER\"><ITEM><ITEM PATH=\"other.dll\"/></ITEM></RESOURCE>"
      "</RESOURCE></RESOURCELIST>");
  TCoreEngine Engine;
  // INI and OTHER carry no REQUIRED attribute, so they are not among the names.
  EXPECT_EQ(Engine.GetResNames(), TStrings{"CLIENT"});
  // The names match in any letter case, and the masks follow the order of the description, not of
  // the request: CLIENT comes first although "ini" was asked for first. "*.bpl" of INI is dropped
  // as a repetition of "*.BPL", and items with an empty or absent PATH give no mask.
  EXPECT_EQ(Engine.GetResourceMasks({"ini", "client"}), (TStrings{"*.BPL", "MAINCONTROLLER.EXE", "*.INI"}));
  EXPECT_EQ(Engine.GetResourceMasks({}), TStrings{});
}

TEST_F(UpdateEngineTest, ABrokenDescriptionNamesTheMissingNode) {
  struct Case {
    const char* Description;
    const char* Error;
  };
  // The first description lacks the RESOURCE below the root, the second the ITEM below CLIENT; the
  // error names the node that was looked for.
  const Case Cases[] = {
      {"<RESOURCELIST/>", "XML format error: child node with name \"RESOURCE\" not found"},
      {"<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE></RESOURCELIST>",
       "XML format error: child node with name \"ITEM\" not found"},
  };
  for (const Case& C : Cases) {
    UpdaterParams().SetResData(C.Description);
    TCoreEngine Engine;
    try {
      Engine.GetResourceMasks({"CLIENT"});
      // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Error);
    }
  }
}

// The file stays in place and usable until the commit swaps its new version in.
TEST_F(UpdateEngineTest, MoveFileAsideRemovesAStaleCopyAndRecordsTheFileInPlace) {
  // MoveFileAside records its change in this instance, so it has to exist before the first call.
  TUpdaterTransaction::GlobalInitInstance();
  Put(Client + "/a.bpl", "current");
  Put(Client + "/a.bpl.~del", "stale");
  // The stale copy is read-only, and it must be removed all the same.
  MakeReadOnly(Client + "/a.bpl.~del");
  TUpdateEngine::MoveFileAside(Client + "/a.bpl");
  TUpdateEngine::MoveFileAside(Client + "/missing.bpl");
  EXPECT_EQ(Tree(Client), TStrings{"a.bpl"});
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "current");
  // One change for two calls: the missing file leaves no record.
  ASSERT_EQ(TUpdaterTransaction::Instance()->Changes().size(), 1u);
  // The record holds the name the file will be moved to, not its present one.
  EXPECT_EQ(TUpdaterTransaction::Instance()->Changes()[0].FileName, Client + "/a.bpl.~del");
  TUpdaterTransaction::GlobalFreeInstance();
}

TEST_F(UpdateEngineTest, StartUpdaterPassesTheSwitchesUnchanged) {
  WriteRecorder(Client + "/updater.exe", Dir / "args");
  // One switch holds a blank and the other a quote; each must reach the updater as a single
  // argument with these characters intact.
  CommandLineSwitches() = TCommandLineSwitches({"/PREFIX:A B", "/INI:x\"y"});
  TUpdateEngine::StartUpdater(false, "/UPDATESHAREPATH:\\\\srv\\share");
  EXPECT_EQ(RecordedLines(Dir / "args"),
            (TStrings{"/PREFIX:A B", "/INI:x\"y", "/ROOTPROCESS:" + std::to_string(GetCurrentProcessId()), "/UPDATEMODE",
                      "/UPDATESHAREPATH:\\\\srv\\share"}));
  // Removes the first run's record, so that the lines read below can only come from the second
  // start.
  std::filesystem::remove(Dir / "args");
  CommandLineSwitches() = TCommandLineSwitches();
  // With true there is no /UPDATEMODE, and the empty extra parameter adds no argument, which
  // leaves the process id alone.
  TUpdateEngine::StartUpdater(true, "");
  EXPECT_EQ(RecordedLines(Dir / "args"), (TStrings{"/ROOTPROCESS:" + std::to_string(GetCurrentProcessId())}));
}

TEST_F(UpdateEngineTest, TheClientFolderIsTheProgramFolderUnlessSetOtherwise) {
  // The fixture has already pointed the engine at Client, so this holds before the test sets an
  // override.
  EXPECT_EQ(TUpdateEngine::GetExePath(), NativeSeparators(Client + "/"));
  TUpdateEngine::SetExePathOverride(Client + "/");
  EXPECT_EQ(TUpdateEngine::GetExePath(), Client + "/");  // taken as it is
  // An empty override cancels the setting, and the folder of the running program is used, with a
  // closing separator.
  TUpdateEngine::SetExePathOverride("");
  EXPECT_EQ(TUpdateEngine::GetExePath(),
            NativeSeparators(std::filesystem::path(GetModuleFileName()).parent_path().string() + "/"));
}

}  // namespace
