// The user interaction of a run without a display: messages go to standard error
// (one terminal line each, control characters escaped: WriteTerminalLine),
// questions take the answer that loses nothing ("no"), so that a run from a terminal,
// a script or CI never hangs on a dialog.
#pragma once

#include <ostream>

#include "UserInteraction.h"

class TConsoleInteraction : public IUserInteraction {
 public:
  TConsoleInteraction();
  explicit TConsoleInteraction(std::ostream& AOut) : FOut(AOut) {}
  int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;
  // Prints the message and its details; answers No, Cancel or Abort when offered,
  // else OK.
  int ShowMessageDialog(const TMessageDialog& ADialog) override;
  // Prints the errors; answers "Нет".
  int ShowErrorList(const TNErrorDlgList& AErrors) override;
  // Prints the job's steps and progress.
  IStatusFormPtr CreateStatusForm(int AFlags) override;
  std::unique_ptr<IProgressView> CreateProgressView() override;

 private:
  std::ostream& FOut;
};
