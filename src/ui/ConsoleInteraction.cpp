#include "ConsoleInteraction.h"

#include <iostream>

#include "ConsoleStatusForm.h"

namespace {

// Line breaks of the Windows texts (CR LF, and lone CR) as terminal line ends: a bare
// CR would make the terminal overwrite the line.
std::string TerminalText(const std::string& AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    if (AText[I] != '\r') {
      Result += AText[I];
    } else if (I + 1 >= AText.size() || AText[I + 1] != '\n') {
      Result += '\n';
    }
  }
  return Result;
}

// The button group of message box flags (MB_OK, MB_OKCANCEL, ..., MB_RETRYCANCEL).
int SafeAnswer(unsigned AFlags) {
  switch (AFlags & 0xF) {
    case 1: return IDCANCEL;  // OK, Cancel
    case 2: return IDABORT;   // Abort, Retry, Ignore
    case 3: return IDCANCEL;  // Yes, No, Cancel
    case 4: return IDNO;      // Yes, No
    case 5: return IDCANCEL;  // Retry, Cancel
    default: return IDOK;
  }
}

// The answer that loses nothing among the dialog's buttons.
int SafeDialogAnswer(TMsgDlgButtons AButtons) {
  if (AButtons & (mbNo | mbCancel)) return mrCancel;
  if (AButtons & mbAbort) return mrAbort;
  if (AButtons & mbClose && !(AButtons & mbOK)) return mrClose;
  return mrOk;
}

// Prints "<caption>: [<position>/<max>] <status>" once shown and at every new status.
class TConsoleProgressView : public IProgressView {
 public:
  explicit TConsoleProgressView(std::ostream& AOut) : FOut(AOut) {}
  void SetCaption(const std::string& ACaption) override { FCaption = ACaption; }
  void SetStatusText(const std::string& AText) override {
    FStatus = AText;
    if (FShown) Print();
  }
  void SetProgress(int APosition, int AMax) override {
    FPosition = APosition;
    FMax = AMax;
  }
  void Show() override {
    FShown = true;
    Print();
  }
  void Repaint() override {}

 private:
  void Print() { FOut << FCaption << ": [" << FPosition << "/" << FMax << "] " << FStatus << std::endl; }

  std::ostream& FOut;
  std::string FCaption;
  std::string FStatus;
  int FPosition = 0;
  int FMax = 0;
  bool FShown = false;
};

}  // namespace

TConsoleInteraction::TConsoleInteraction() : FOut(std::cerr) {}

std::unique_ptr<IProgressView> TConsoleInteraction::CreateProgressView() {
  return std::make_unique<TConsoleProgressView>(FOut);
}

int TConsoleInteraction::MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  FOut << ACaption << ": " << TerminalText(AText) << std::endl;
  return SafeAnswer(AFlags);
}

int TConsoleInteraction::ShowMessageDialog(const TMessageDialog& ADialog) {
  FOut << ApplicationTitle() << ": " << TerminalText(ADialog.Message) << std::endl;
  if (!ADialog.Info.empty()) FOut << TerminalText(ADialog.Info) << std::endl;
  return SafeDialogAnswer(ADialog.Buttons);
}

int TConsoleInteraction::ShowErrorList(const TNErrorDlgList& AErrors) {
  FOut << ApplicationTitle() << ": Ошибки при выполнении операции." << std::endl;
  for (const TNErrorDlgData& Error : AErrors) {
    FOut << TerminalText(Error.Message) << std::endl;
    if (!Error.ExInfo.empty()) FOut << TerminalText(Error.ExInfo) << std::endl;
  }
  return mrCancel;
}

IStatusFormPtr TConsoleInteraction::CreateStatusForm(int AFlags) {
  return std::make_shared<TConsoleStatusForm>(FOut, AFlags);
}
