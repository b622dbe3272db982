// The settings window of the start-up, the program's main window: shown with the
// effective update kind, the paths and the components of the resource description;
// OK stores the choice, connects for the remote kind, runs the update and closes the
// window, which ends the program; Cancel closes it. Without a display nothing is
// shown. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "app/Main_Form.h"
#include "ui/SettingsWindow.h"

class TSettingsWindowRun {
 public:
  // AAutomatic: opened instead of an automatic run (the connection failed), so
  // closing it without an update starts the client again.
  explicit TSettingsWindowRun(bool AAutomatic) : FAutomatic(AAutomatic) {}
  ~TSettingsWindowRun();
  TSettingsWindowRun(const TSettingsWindowRun&) = delete;
  TSettingsWindowRun& operator=(const TSettingsWindowRun&) = delete;

  // Creates and shows the window; false when no window can be shown. An unusable
  // resource description is shown in an error box, and the window opens with the
  // components read before the error.
  bool Show();
  // The exit code of the program once the window has closed.
  TExitCode ExitCode() const { return FExitCode; }

 private:
  void Ok();
  // Connects for the remote kind when the session is not open; false after the
  // error box.
  bool ConnectForRemoteKind();
  void Cancel();
  // Ends the program without an update; the client's run starts the client again.
  void EndWithoutUpdate();

  bool FAutomatic;
  std::unique_ptr<ISettingsWindow> FWindow;
  bool FOkRunning = false;
  bool FCancelled = false;
  TExitCode FExitCode = ExitSettingsShown;
};

// The window's state from the updater's parameters: the effective kind, the paths
// and the components of the resource description. A description that cannot be
// read leaves the components read before the error, and its message in AFailure
// (empty otherwise).
TSettingsWindowState ReadSettingsState(std::string& AFailure);

// Stores the kind, the path and the list of the window's state into the updater's
// parameters; each changed value reaches the registry at once.
void StoreSettings(const TSettingsWindowState& AState);
