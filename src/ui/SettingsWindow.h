// What the update settings window decides, without a toolkit: which update kind is
// chosen, which edits may be used, the components of the client part with their
// check marks, when OK may be pressed and what is stored. The Qt form and the
// console printout both draw this state. GUI thread only.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string>
#include <vector>

// Update kinds of the window's radio buttons; any other kind checks none.
enum : int { SettingsKindNone = 0, SettingsKindShare = 1, SettingsKindRemote = 2, SettingsKindPathes = 4 };

// One component of the client part: a required one is checked and cannot be
// unchecked.
struct TSettingsComponent {
  std::string Caption;
  bool Checked = false;
  bool Enabled = true;
};

class TSettingsWindowState {
 public:
  // The radio button of the effective kind (none for another kind) and the edits.
  TSettingsWindowState(int AEffectiveKind, std::string APath, std::string AExPathes);

  // One component per "RESOURCE" element below the description's first "RESOURCE",
  // but "UPDATER"; those marked REQUIRED="1" checked and disabled. A component
  // without NAME or CAPTION raises EConvertError; the ones before it stay.
  void AddComponents(pugi::xml_node AResourceList);

  int Kind() const { return FKind; }
  void SetKind(int AKind) { FKind = AKind; }
  const std::string& Path() const { return FPath; }
  void SetPath(std::string APath) { FPath = std::move(APath); }
  const std::string& ExPathes() const { return FExPathes; }
  void SetExPathes(std::string AExPathes) { FExPathes = std::move(AExPathes); }
  const std::vector<TSettingsComponent>& Components() const { return FComponents; }
  int CountChecked() const { return FCountChecked; }

  // The user toggled the check mark of a component (a disabled one stays).
  void ToggleComponent(size_t AIndex);
  // The path edit is usable with the share kind, the list edit with the list kind.
  bool PathEnabled() const { return FKind == SettingsKindShare; }
  bool ExPathesEnabled() const { return FKind == SettingsKindPathes; }
  // At least one component checked and a kind chosen whose edit, if it has one, is
  // not empty.
  bool OkEnabled() const;
  // The kind that OK stores: that of the checked radio button, 0 for none.
  int StoredKind() const { return FKind; }

 private:
  int FKind;
  std::string FPath;
  std::string FExPathes;
  std::vector<TSettingsComponent> FComponents;
  int FCountChecked = 0;
};

// What OK and Cancel of the settings window do: the program's, not the form's.
struct TSettingsWindowHandlers {
  std::function<void()> OnOk;
  // "Отмена", Esc and the close box; the window closes after it.
  std::function<void()> OnCancel;
};

// A form of the settings window, the program's main window: it draws the state and
// keeps it as the user changes the controls.
class ISettingsWindow {
 public:
  virtual ~ISettingsWindow() = default;
  virtual const TSettingsWindowState& State() const = 0;
  // Shows the window as the main window, not modal.
  virtual void Show() = 0;
  // While OK's action runs, OK stays disabled; after it the rules decide again.
  virtual void SetOkRunning(bool ARunning) = 0;
  // Closes the window without calling OnCancel.
  virtual void Close() = 0;
};
