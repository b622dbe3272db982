// The user interaction of unit tests: records every message box and answers from a
// script (queued button codes; IDOK when the script is empty); records what the
// progress windows and the cursor did as lines of text.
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
  // Lines "caption <text>", "status <text>", "progress <position>/<max>", "show",
  // "repaint" and "close".
  std::unique_ptr<IProgressView> CreateProgressView() override;
  // Lines "cursor busy" and "cursor normal".
  void SetBusyCursor(bool ABusy) override;

  std::deque<int> Answers;
  std::vector<TShownMessage> Shown;
  std::vector<std::string> Progress;
};
