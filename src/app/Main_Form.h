// The start-up: the whole life of the updater from the run log to the closing of the
// server session, in order. Runs on the GUI thread; called once by UpdaterMain.
#pragma once

class TMainForm {
 public:
  // Runs the start-up and gives the process exit code: 0 normally (also when another
  // updater runs), non-zero when the settings window was needed but no display was
  // there to show it. Errors of the preparation steps pass on to the caller.
  static int Start();
};

// The exit code of a run that needed the settings window without a display.
constexpr int SettingsWithoutDisplayExitCode = 2;
