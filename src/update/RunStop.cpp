/*
 * Keeps a process-wide stop flag that RunSafePoint turns into an exception.
 */
#include "RunStop.h"

#include "ui/Application.h"

namespace {
bool StopRequested = false;
}  // namespace

void RequestRunStop() { StopRequested = true; }

bool RunStopRequested() { return StopRequested; }

void ClearRunStop() { StopRequested = false; }

void RunSafePoint() {
  // Handled first, so a stop requested by these messages takes effect here.
  Application().ProcessMessages();
  if (StopRequested) throw ERunStopped();
}
