#include "ConsoleInteraction.h"

#include <iostream>

#include "ConsoleStatusForm.h"
#include "common/ShownText.h"
#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"

namespace {

// The answer that changes nothing, for the box's button group.
int SafeAnswer(unsigned AFlags) {
  switch (AFlags & MB_BUTTONGROUP) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_RETRYCANCEL: return IDCANCEL;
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
  void Print() {
    WriteTerminalLine(FOut, FCaption + ": [" + std::to_string(FPosition) + "/" + std::to_string(FMax) + "] " + FStatus);
  }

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
  WriteTerminalLine(FOut, ACaption + ": " + AText);
  return SafeAnswer(AFlags);
}

int TConsoleInteraction::ShowMessageDialog(const TMessageDialog& ADialog) {
  TMsgDlgContent Content = PrepareMsgDlg(ADialog);
  WriteTerminalLine(FOut, ApplicationTitle() + ": " + Content.Message);
  if (Content.HasInfo) WriteTerminalLine(FOut, Content.Info);
  // In details mode the dialog's only answer is its "OK".
  return Content.DetailsMode ? mrOk : SafeDialogAnswer(ADialog.Buttons);
}

// Nothing is ignored without a user to ask: the answer is "Нет" (or "OK").
int TConsoleInteraction::ShowErrorList(const TNErrorDlgList& AErrors) {
  TNErrorDlgContent Content = PrepareErrorDlg(AErrors);
  WriteTerminalLine(FOut, ApplicationTitle() + ": " + Content.Title());
  for (const TNErrorDlgRow& Row : Content.Rows) WriteTerminalLine(FOut, Row.Text);
  if (!Content.AltMsg.empty()) WriteTerminalLine(FOut, Content.AltMsg);
  return mrCancel;
}

IStatusFormPtr TConsoleInteraction::CreateStatusForm(int AFlags) {
  return std::make_shared<TConsoleStatusForm>(FOut, AFlags);
}
