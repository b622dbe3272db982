#include "StatusForm.h"

#include "Application.h"

int TStatusFormBase::ShowModal() {
  FModalResult = mrNone;
  FShownModal = true;
  FVisible = true;
  try {
    int Result = RunModal();
    FShownModal = false;
    FVisible = false;
    return Result;
  } catch (...) {
    FShownModal = false;
    FVisible = false;
    throw;
  }
}

int TStatusFormBase::RunModal() {
  while (FModalResult == mrNone) {
    // The end of the session (or of the program) closes the window as its close
    // box does.
    if (Application().Terminated()) return mrCancel;
    Application().HandleMessage(100);
  }
  return FModalResult;
}

void TStatusFormBase::Close() {
  if (InModalState())
    FModalResult = mrClose;
  else
    FVisible = false;
}

void TStatusFormBase::setModal() {
  FOwnModal = true;
  FVisible = true;
}

void TStatusFormBase::unsetModal() {
  FOwnModal = false;
  Close();
}
