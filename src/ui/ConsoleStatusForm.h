// The status window of a run without a display: prints the job's step text and its
// progress as lines on a stream; ShowModal waits, handling the application's events,
// until the job's end closes the window. GUI thread only.
#pragma once

#include <ostream>

#include "ui/StatusForm.h"

class TConsoleStatusForm : public TStatusFormBase {
 public:
  TConsoleStatusForm(std::ostream& AOut, int AFlags) : TStatusFormBase(AFlags), FOut(AOut) {}
  void SetInfo(const std::string& AValue) override;
  void SetPosition(int AValue) override;

 private:
  std::ostream& FOut;
};
