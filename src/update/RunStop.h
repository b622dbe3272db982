// The request to stop an update run early, made when the user's session ends. The
// run does not stop where the request arrives (an event handler inside a download,
// a wait, or a commit), but at its next safe point: before the next file is staged,
// never inside a commit, which is always finished. The request holds for the rest of
// the process. GUI thread only.
#pragma once

#include "platform/SysExceptions.h"

// Asks the run to stop at its next safe point.
void RequestRunStop();
bool RunStopRequested();
// Forgets the request (tests).
void ClearRunStop();

// A safe point of a run, between two files: lets pending events be handled (a
// stop request among them) and raises ERunStopped when a stop was requested.
void RunSafePoint();
