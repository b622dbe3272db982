#include "ScriptedInteraction.h"

int TScriptedInteraction::MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  Shown.push_back({AText, ACaption, AFlags});
  if (Answers.empty()) return IDOK;
  int Answer = Answers.front();
  Answers.pop_front();
  return Answer;
}
