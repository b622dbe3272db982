/*
 * Checks the state behind the settings window without the window itself. AddComponents fills the
 * list from an XML description, ToggleComponent changes the check marks, and OkEnabled combines
 * those marks with the chosen kind and the text of the edit that belongs to it.
 */
#include "ui/SettingsWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/XMLUtils.h"
#include "platform/SysExceptions.h"

namespace {

const char* const Description =
    "<RESOURCELIST><RESOURCE>"
    "<RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\"/>"
    "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Программа обновления\" REQUIRED=\"1\"/>"
    "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\"/>"
    "</RESOURCE></RESOURCELIST>";

// Caption, "x" when checked, "-" when it cannot be changed.
std::vector<std::string> Shown(const TSettingsWindowState& AState) {
  std::vector<std::string> Result;
  for (const TSettingsComponent& C : AState.Components())
    Result.push_back(C.Caption + (C.Checked ? " x" : "") + (C.Enabled ? "" : " -"));
  return Result;
}

TEST(SettingsWindow, ComponentsLeaveTheUpdaterOutAndRequiredOnesCannotBeUnchecked) {
  TXMLRoot Root = LoadDocumentElement(Description);
  // The arguments are the kind, the path and the extra paths; the list is empty until
  // AddComponents runs.
  TSettingsWindowState State(1, "/srv/share", "");
  State.AddComponents(Root.Node);
  EXPECT_EQ(Shown(State), (std::vector<std::string>{"Конфигурация подключения", "Клиентское приложение x -"}));
  EXPECT_EQ(State.CountChecked(), 1);
  // Indexes count the components shown, not the XML elements: with the updater left out, the
  // client is 1 rather than 2.
  State.ToggleComponent(1);  // required: stays
  EXPECT_EQ(State.CountChecked(), 1);
  State.ToggleComponent(0);
  EXPECT_EQ(Shown(State)[0], "Конфигурация подключения x");
  EXPECT_EQ(State.CountChecked(), 2);
  State.ToggleComponent(0);
  EXPECT_EQ(State.CountChecked(), 1);
}

TEST(SettingsWindow, AComponentWithoutCaptionStopsTheListAfterTheOnesBeforeIt) {
  TXMLRoot Root = LoadDocumentElement(
      "<L><RESOURCE><RESOURCE NAME=\"A\" CAPTION=\"Первый\" REQUIRED=\"1\"/><RESOURCE NAME=\"B\"/>"
      "<RESOURCE NAME=\"C\" CAPTION=\"Третий\"/></RESOURCE></L>");
  TSettingsWindowState State(2, "", "");
  // Components are added as they are read and are not taken back on failure: the first remains,
  // and the third is not reached.
  EXPECT_THROW(State.AddComponents(Root.Node), EConvertError);
  EXPECT_EQ(Shown(State), (std::vector<std::string>{"Первый x -"}));
}

TEST(SettingsWindow, OkNeedsACheckedComponentAndAKindWhoseEditIsFilled) {
  struct Case {
    int Kind;
    const char* Path;
    const char* ExPathes;
    bool Checked;  // a component checked
    bool Ok;
    bool PathEnabled, ExPathesEnabled;
  };
  // Kind 1 needs the path, kind 4 the extra paths and kind 2 neither. Text in the edit of another
  // kind does not help: kind 1 with just "a;b" keeps OK disabled. In the last case the kind is
  // fine, but no component is checked.
  const Case Cases[] = {
      {1, "/srv/share", "", true, true, true, false},
      {1, "", "a;b", true, false, true, false},
      {2, "", "", true, true, false, false},
      {4, "", "a;b", true, true, false, true},
      {4, "/srv/share", "", true, false, false, true},
      {3, "/srv/share", "a;b", true, false, false, false},  // no kind chosen
      {0, "/srv/share", "a;b", true, false, false, false},
      {2, "", "", false, false, false, false},
  };
  for (const Case& C : Cases) {
    TSettingsWindowState State(C.Kind, C.Path, C.ExPathes);
    // The short description has no REQUIRED attribute, so its component starts unchecked. The
    // temporary document lives until the end of this statement, long enough for AddComponents to
    // read its node.
    State.AddComponents(LoadDocumentElement(C.Checked ? Description
                                                      : "<L><RESOURCE><RESOURCE NAME=\"A\" CAPTION=\"a\"/></RESOURCE></L>")
                            .Node);
    std::string Name = std::to_string(C.Kind) + " '" + C.Path + "' '" + C.ExPathes + "'";
    EXPECT_EQ(State.OkEnabled(), C.Ok) << Name;
    EXPECT_EQ(State.PathEnabled(), C.PathEnabled) << Name;
    EXPECT_EQ(State.ExPathesEnabled(), C.ExPathesEnabled) << Name;
  }
  TSettingsWindowState Unchosen(3, "", "");
  // 3 is no valid kind: it reads as none and would be stored as 0, not as the 3 that was passed
  // in.
  EXPECT_EQ(Unchosen.Kind(), SettingsKindNone);
  EXPECT_EQ(Unchosen.StoredKind(), 0);
}

}  // namespace
