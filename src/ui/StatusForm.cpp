#include "StatusForm.h"

#include "Application.h"

int TStatusFormBase::ShowModal() {
  FModalResult = mrNone;
  FShownModal = true;
  FVisible = true;
  // The modal state ends however the wait ends, also when it raises.
  struct TModalEnd {
    TStatusFormBase& Form;
    ~TModalEnd() { Form.FShownModal = Form.FVisible = false; }
  } End{*this};
  return RunModal();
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
