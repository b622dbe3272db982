/*
 * Keeps the one installed user interaction and the application title, and supplies default
 * behaviour for forms that implement only part of the interface. Message dialogs and error lists
 * fall back to the form's own MessageBox, progress windows to a view that shows nothing. The
 * AppMessageBox functions add the title and send the box to whichever form is installed at that
 * moment.
 */
#include "UserInteraction.h"

#include <iostream>

#include "ConsoleInteraction.h"
#include "ConsoleStatusForm.h"
#include "DialogLog.h"
#include "NLibDlgs.h"

namespace {
// Never destroyed, like the application object: usable until the very end.
std::shared_ptr<IUserInteraction>& Installed() {
  // The console form is created on first use, so callers work before anything is installed.
  static auto* Interaction = new std::shared_ptr<IUserInteraction>(std::make_shared<TConsoleInteraction>());
  return *Interaction;
}

std::string& Title() {
  static std::string Text = "updater";
  return Text;
}
}  // namespace

namespace {
// The progress window of a form that has none.
class TSilentProgressView : public IProgressView {
 public:
  void SetCaption(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void SetProgress(int, int) override {}
  void Show() override {}
  void Repaint() override {}
};
}  // namespace

std::unique_ptr<IProgressView> IUserInteraction::CreateProgressView() {
  return std::make_unique<TSilentProgressView>();
}

std::unique_ptr<ISettingsWindow> IUserInteraction::CreateSettingsWindow(TSettingsWindowState,
                                                                       TSettingsWindowHandlers) {
  return nullptr;
}

void IUserInteraction::SetBusyCursor(bool) {}

bool IUserInteraction::ShowProgramText(const std::string&, const std::string&, unsigned) { return false; }

TBusyCursor::TBusyCursor() { UserInteraction().SetBusyCursor(true); }

TBusyCursor::~TBusyCursor() { UserInteraction().SetBusyCursor(false); }

// Installing another form gives up this share of the old one, so don't keep the reference across
// InstallUserInteraction.
IUserInteraction& UserInteraction() { return *Installed(); }

void InstallUserInteraction(std::shared_ptr<IUserInteraction> AInteraction) {
  Installed() = AInteraction ? std::move(AInteraction) : std::make_shared<TConsoleInteraction>();
}

const std::string& ApplicationTitle() { return Title(); }

void SetApplicationTitle(const std::string& ATitle) { Title() = ATitle; }

int IUserInteraction::ShowMessageDialog(const TMessageDialog& ADialog) {
  std::string Text = ADialog.Info.empty() ? ADialog.Message : ADialog.Message + "\n\n" + ADialog.Info;
  int Answer = MessageBox(Text, ApplicationTitle(), MessageBoxFlags(ADialog.Type, ADialog.Buttons));
  return Answer == IDNO ? mrCancel : Answer;  // the dialog's "Нет" gives mrCancel
}

int IUserInteraction::ShowErrorList(const TNErrorDlgList& AErrors) {
  std::string Text = "Ошибки при выполнении операции.";
  for (const TNErrorDlgData& Error : AErrors) Text += "\n" + Error.Message;
  // The box has only an OK button, so its code carries no choice and is dropped.
  MessageBox(Text, ApplicationTitle(), MessageBoxFlags(TMsgDlgType::mtError, mbOK));
  return mrCancel;
}

IStatusFormPtr IUserInteraction::CreateStatusForm(int AFlags) {
  return std::make_shared<TConsoleStatusForm>(std::cerr, AFlags);
}

TMsgDlgType MessageBoxKind(unsigned AFlags) {
  // The mask strips the button group: 0x24 leaves 0x20, the question icon, hence mtConfirmation.
  switch (AFlags & MB_ICONMASK) {
    case MB_ICONERROR: return TMsgDlgType::mtError;
    case MB_ICONQUESTION: return TMsgDlgType::mtConfirmation;
    case MB_ICONWARNING: return TMsgDlgType::mtWarning;
    case MB_ICONINFORMATION: return TMsgDlgType::mtInformation;
    default: return TMsgDlgType::mtCustom;
  }
}

int AppMessageBox(const std::string& AText, unsigned AFlags) {
  int Answer = AppMessageBoxLoggedAlready(AText, AFlags);
  // Logged after the box closes, since the answer is part of the entry. The last argument is true
  // when the box offers more than OK: 0x24 & 0xF is 4, not MB_OK.
  LogShownDialog(MessageBoxKind(AFlags), AText, Answer, (AFlags & MB_BUTTONGROUP) != MB_OK);
  return Answer;
}

int AppMessageBoxLoggedAlready(const std::string& AText, unsigned AFlags) {
  return UserInteraction().MessageBox(AText, ApplicationTitle(), AFlags);
}
