/*
 * Prints a step text or position that changed; the base form gets every value.
 */
#include "ConsoleStatusForm.h"

#include "common/ShownText.h"

void TConsoleStatusForm::SetInfo(const std::string& AValue) {
  // Compared while GetInfo still gives the previous text.
  if (AValue != GetInfo()) WriteTerminalLine(FOut, GetCaption() + " " + AValue);
  TStatusFormBase::SetInfo(AValue);
}

void TConsoleStatusForm::SetPosition(int AValue) {
  if (AValue != GetPosition() && GetProgressMode())
    WriteTerminalLine(FOut, GetInfo() + ": " + std::to_string(AValue) + " / " + std::to_string(GetMax()));
  TStatusFormBase::SetPosition(AValue);
}
