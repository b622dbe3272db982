// The start-up: the whole life of the updater from the run log to the closing of the
// server session, in order. Runs on the GUI thread; called once by UpdaterMain.
#pragma once

// The exit codes of the program.
enum TExitCode : int {
  // The update succeeded or there was nothing to do; also when another updater runs.
  ExitSucceeded = 0,
  // The update failed, or the start-up did (started by the client, the client has
  // been started again all the same).
  ExitFailed = 1,
  // The settings were only shown (printed, without a display).
  ExitSettingsShown = 2,
};

// The application title, the caption of the program's boxes.
extern const char* const ApplicationTitleText;

class TMainForm {
 public:
  // Runs the start-up and gives the process exit code. Started by the client
  // (/UPDATEMODE), every way out ends with the client started again and its reason
  // in the run log (when the log can be written); otherwise the errors of the
  // preparation steps are logged and pass on to the caller.
  static int Start();
};
