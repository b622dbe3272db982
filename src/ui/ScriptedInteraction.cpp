#include "ScriptedInteraction.h"

namespace {
int NextAnswer(std::deque<int>& AAnswers, int ADefault) {
  if (AAnswers.empty()) return ADefault;
  int Answer = AAnswers.front();
  AAnswers.pop_front();
  return Answer;
}
}  // namespace

int TScriptedInteraction::MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  Shown.push_back({AText, ACaption, AFlags});
  return NextAnswer(Answers, IDOK);
}

int TScriptedInteraction::ShowMessageDialog(const TMessageDialog& ADialog) {
  Dialogs.push_back(ADialog);
  return NextAnswer(DialogAnswers, mrOk);
}

int TScriptedInteraction::ShowErrorList(const TNErrorDlgList& AErrors) {
  ErrorLists.push_back(AErrors);
  return NextAnswer(ErrorListAnswers, mrCancel);
}

IStatusFormPtr TScriptedInteraction::CreateStatusForm(int AFlags) {
  auto Form = std::make_shared<TScriptedStatusForm>(AFlags, StatusAnswers);
  StatusForms.push_back(Form);
  StatusFormFlags.push_back(AFlags);
  return Form;
}
