// The user interaction of unit tests: records every message box and answers from a
// script (queued button codes; IDOK when the script is empty).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "UserInteraction.h"

struct TShownMessage {
  std::string Text;
  std::string Caption;
  unsigned Flags = 0;
};

class TScriptedInteraction : public IUserInteraction {
 public:
  int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;

  std::deque<int> Answers;
  std::vector<TShownMessage> Shown;
};
