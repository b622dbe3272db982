// The user interaction of unit tests: records every message box, message dialog,
// error list, status window, progress window and cursor change, and answers from
// scripts (queued button codes or modal results). Without a scripted answer a
// message box gives IDOK, a message dialog mrOk, the error list mrCancel, and a
// modal status window waits until it is closed. GUI thread only.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ScriptedStatusForm.h"
#include "UserInteraction.h"

struct TShownMessage {
  std::string Text;
  std::string Caption;
  unsigned Flags = 0;
};

class TScriptedInteraction : public IUserInteraction {
 public:
  int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;
  int ShowMessageDialog(const TMessageDialog& ADialog) override;
  int ShowErrorList(const TNErrorDlgList& AErrors) override;
  IStatusFormPtr CreateStatusForm(int AFlags) override;

  std::deque<int> Answers;
  std::vector<TShownMessage> Shown;
  std::deque<int> DialogAnswers;
  std::vector<TMessageDialog> Dialogs;
  std::deque<int> ErrorListAnswers;
  std::vector<TNErrorDlgList> ErrorLists;
  // Results of ShowModal of the status windows, in order of the calls.
  std::deque<int> StatusAnswers;
  std::vector<std::shared_ptr<TScriptedStatusForm>> StatusForms;
  std::vector<int> StatusFormFlags;
  // Lines "caption <text>", "status <text>", "progress <position>/<max>", "show",
  // "repaint" and "close".
  std::unique_ptr<IProgressView> CreateProgressView() override;
  // Lines "cursor busy" and "cursor normal".
  void SetBusyCursor(bool ABusy) override;

  std::vector<std::string> Progress;
  // Runs for each status text that a progress window shows, once it is recorded:
  // a test raises there, or asks the run to stop, at a chosen step.
  std::function<void(const std::string&)> OnStatus;
};
