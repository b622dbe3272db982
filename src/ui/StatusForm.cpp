#include "StatusForm.h"

#include "Application.h"

int TStatusFormBase::ShowModal() {
  FModalResult = mrNone;
  FShownModal = true;
  FVisible = true;
  int Result = RunModal();
  FShownModal = false;
  FVisible = false;
  return Result;
}

int TStatusFormBase::RunModal() {
  while (FModalResult == mrNone) Application().HandleMessage(100);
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
