#include "ConsoleStatusForm.h"

void TConsoleStatusForm::SetInfo(const std::string& AValue) {
  if (AValue != GetInfo()) FOut << GetCaption() << " " << AValue << std::endl;
  TStatusFormBase::SetInfo(AValue);
}

void TConsoleStatusForm::SetPosition(int AValue) {
  if (AValue != GetPosition() && GetProgressMode())
    FOut << GetInfo() << ": " << AValue << " / " << GetMax() << std::endl;
  TStatusFormBase::SetPosition(AValue);
}
