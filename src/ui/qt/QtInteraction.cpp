/*
 * Answers the program's requests for windows with Qt ones. The message box, the message dialog and
 * the error list live on the stack, run in exec() until the user answers, and give back that
 * answer's code. The settings, status and progress windows are only made here and handed to the
 * caller, who owns them.
 */
#include "QtInteraction.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/qt/QtApplication.h"
#include "ui/qt/QtMainForm.h"
#include "ui/qt/QtMsgDlg.h"
#include "ui/qt/QtNErrorDlg.h"
#include "ui/qt/QtProgForm.h"
#include "ui/qt/QtStatusForm.h"

namespace {

struct TBoxButton {
  const char* Text;
  int Code;
};

// The buttons of a message box's group, with their texts and codes; the first is
// the default.
std::vector<TBoxButton> GroupButtons(unsigned AFlags) {
  // Other bits of AFlags are masked off, and a group without a case of its own gets the single
  // "ОК". The order in a row matters: MessageBox takes the first as default and the last for Esc,
  // so MB_YESNOCANCEL gives IDYES on Enter and IDCANCEL on Esc.
  switch (AFlags & MB_BUTTONGROUP) {
    case MB_OKCANCEL: return {{"ОК", IDOK}, {"Отмена", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"Прервать", IDABORT}, {"Повторить", IDRETRY}, {"Пропустить", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"Да", IDYES}, {"Нет", IDNO}, {"Отмена", IDCANCEL}};
    case MB_YESNO: return {{"Да", IDYES}, {"Нет", IDNO}};
    case MB_RETRYCANCEL: return {{"Повторить", IDRETRY}, {"Отмена", IDCANCEL}};
    default: return {{"ОК", IDOK}};
  }
}

QMessageBox::Icon BoxIcon(unsigned AFlags) {
  switch (MessageBoxKind(AFlags)) {
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtCustom: break;
  }
  // A custom kind shows a box without an icon.
  return QMessageBox::NoIcon;
}

}  // namespace

int TQtInteraction::MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  QMessageBox Box(BoxIcon(AFlags), QString::fromStdString(ACaption), QString::fromStdString(AText));
  // Qt gives no usable code from exec() for custom buttons, so each button is kept with its own
  // and looked up through clickedButton(). All have the same role, which tells Qt nothing about
  // Esc when there are several; hence the explicit escape button.
  std::vector<std::pair<QPushButton*, int>> Buttons;
  for (const TBoxButton& B : GroupButtons(AFlags))
    Buttons.emplace_back(Box.addButton(B.Text, QMessageBox::AcceptRole), B.Code);
  Box.setDefaultButton(Buttons.front().first);
  // Esc and the close box: the group's Cancel (or its only button).
  Box.setEscapeButton(Buttons.back().first);
  Box.exec();
  for (const auto& [Button, Code] : Buttons)
    if (Box.clickedButton() == Button) return Code;
  // No button matched: the same answer as Esc.
  return Buttons.back().second;
}

int TQtInteraction::ShowMessageDialog(const TMessageDialog& ADialog) {
  TQtMsgDlg Dialog(ADialog.Type, PrepareMsgDlg(ADialog));
  // The value the dialog passed to done(): the ModalResult of the pressed button or, on Esc, the
  // dialog's cancel result.
  return Dialog.exec();
}

int TQtInteraction::ShowErrorList(const TNErrorDlgList& AErrors) {
  TQtNErrorDlg Dialog(PrepareErrorDlg(AErrors));
  return Dialog.exec();
}

std::unique_ptr<ISettingsWindow> TQtInteraction::CreateSettingsWindow(TSettingsWindowState AState,
                                                                     TSettingsWindowHandlers AHandlers) {
  auto Form = std::make_unique<TQtMainForm>(std::move(AState), std::move(AHandlers));
  // The application gets a plain pointer; ownership stays with the returned unique_ptr. Without a
  // Qt application object the form is still made.
  if (TQtApplication* App = QtApplication()) App->SetMainWindow(Form.get());
  return Form;
}

IStatusFormPtr TQtInteraction::CreateStatusForm(int AFlags) { return std::make_shared<TQtStatusForm>(AFlags); }

std::unique_ptr<IProgressView> TQtInteraction::CreateProgressView() { return std::make_unique<TQtProgressView>(); }

void TQtInteraction::SetBusyCursor(bool ABusy) {
  // Qt keeps override cursors on a stack, so calls must be paired: after two with true, one with
  // false still leaves the wait cursor.
  if (ABusy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}
