/*
 * Records what the program shows the user and takes the answers from queues, so a test can run
 * dialog code without a display. A request is stored before its answer is taken, and each kind of
 * dialog has its own queue. Progress windows and cursor changes write to one shared list, which
 * keeps their relative order.
 */
#include "ScriptedInteraction.h"

namespace {
int NextAnswer(std::deque<int>& AAnswers, int ADefault) {
  if (AAnswers.empty()) return ADefault;
  int Answer = AAnswers.front();
  AAnswers.pop_front();
  return Answer;
}

class TRecordedProgressView : public IProgressView {
 public:
  TRecordedProgressView(std::vector<std::string>& ALines, const std::function<void(const std::string&)>& AOnStatus)
      : FLines(ALines), FOnStatus(AOnStatus) {}
  ~TRecordedProgressView() override { FLines.push_back("close"); }
  void SetCaption(const std::string& ACaption) override { FLines.push_back("caption " + ACaption); }
  void SetStatusText(const std::string& AText) override {
    FLines.push_back("status " + AText);
    if (FOnStatus) FOnStatus(AText);
  }
  void SetProgress(int APosition, int AMax) override {
    FLines.push_back("progress " + std::to_string(APosition) + "/" + std::to_string(AMax));
  }
  void Show() override { FLines.push_back("show"); }
  void Repaint() override { FLines.push_back("repaint"); }

 private:
  // The list and the callback belong to the interaction, so it must outlive the view, whose
  // destructor still writes "close". An OnStatus assigned after the view's creation still takes
  // effect.
  std::vector<std::string>& FLines;
  const std::function<void(const std::string&)>& FOnStatus;
};
}  // namespace

std::unique_ptr<IProgressView> TScriptedInteraction::CreateProgressView() {
  return std::make_unique<TRecordedProgressView>(Progress, OnStatus);
}

void TScriptedInteraction::SetBusyCursor(bool ABusy) { Progress.push_back(ABusy ? "cursor busy" : "cursor normal"); }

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
  // The status windows draw on one queue: with 1, 2 queued, the first modal call gets 1 whichever
  // window makes it.
  auto Form = std::make_shared<TScriptedStatusForm>(AFlags, StatusAnswers);
  StatusForms.push_back(Form);
  StatusFormFlags.push_back(AFlags);
  return Form;
}
