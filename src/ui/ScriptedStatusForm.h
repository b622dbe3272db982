// The status window of unit tests: records what was done to it as a list of events
// ("show", "hide", "close", "showmodal", "info <text>", "progress 0|1", "max <n>",
// "position <n>", "setmodal", "unsetmodal") and takes the result of ShowModal from a
// script; without a scripted answer (or with 0) ShowModal handles the application's
// events until Close ends it. GUI thread only; the script outlives the form.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ui/StatusForm.h"

class TScriptedStatusForm : public TStatusFormBase {
 public:
  TScriptedStatusForm(int AFlags, std::deque<int>& AModalAnswers)
      : TStatusFormBase(AFlags), FModalAnswers(AModalAnswers) {}

  void SetInfo(const std::string& AValue) override;
  void SetProgressMode(bool AValue) override;
  void SetMax(int AValue) override;
  void SetPosition(int AValue) override;
  void Show() override;
  void Hide() override;
  void Close() override;
  void setModal() override;
  void unsetModal() override;

  std::vector<std::string> Events;

 protected:
  int RunModal() override;

 private:
  std::deque<int>& FModalAnswers;
};
