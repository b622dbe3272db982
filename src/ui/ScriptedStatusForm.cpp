/*
 * Logs each overridden call as an event before the base class handles it, so visibility and modal
 * state develop as in a plain form and the event is there even while a modal wait is still
 * running. Only a scripted modal answer bypasses the base class.
 */
#include "ScriptedStatusForm.h"

void TScriptedStatusForm::SetInfo(const std::string& AValue) {
  Events.push_back("info " + AValue);
  TStatusFormBase::SetInfo(AValue);
}

void TScriptedStatusForm::SetProgressMode(bool AValue) {
  Events.push_back(AValue ? "progress 1" : "progress 0");
  TStatusFormBase::SetProgressMode(AValue);
}

void TScriptedStatusForm::SetMax(int AValue) {
  Events.push_back("max " + std::to_string(AValue));
  TStatusFormBase::SetMax(AValue);
}

void TScriptedStatusForm::SetPosition(int AValue) {
  Events.push_back("position " + std::to_string(AValue));
  TStatusFormBase::SetPosition(AValue);
}

void TScriptedStatusForm::Show() {
  Events.push_back("show");
  TStatusFormBase::Show();
}

void TScriptedStatusForm::Hide() {
  Events.push_back("hide");
  TStatusFormBase::Hide();
}

void TScriptedStatusForm::Close() {
  Events.push_back("close");
  TStatusFormBase::Close();
}

void TScriptedStatusForm::setModal() {
  Events.push_back("setmodal");
  TStatusFormBase::setModal();
}

void TScriptedStatusForm::unsetModal() {
  // The base version calls the virtual Close, so "close" follows this event in the list.
  Events.push_back("unsetmodal");
  TStatusFormBase::unsetModal();
}

int TScriptedStatusForm::RunModal() {
  Events.push_back("showmodal");
  int Answer = 0;
  if (!FModalAnswers.empty()) {
    Answer = FModalAnswers.front();
    FModalAnswers.pop_front();
  }
  // A queued 0 is used up but gives no result; the base then waits.
  return Answer != 0 ? Answer : TStatusFormBase::RunModal();
}
