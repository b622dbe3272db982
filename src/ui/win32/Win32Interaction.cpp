/*
 * Sends each question to a native dialog or, when no window can be shown, to the console object's
 * method of the same name; DesktopAvailable is asked at each call. A message box has no form of
 * its own: its flags become the content of a message dialog, which TWin32MsgDlg runs. The dialogs
 * live on the stack for one call, and Execute gives the answer.
 */
#include "ui/win32/Win32Interaction.h"

#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"
#include "ui/win32/Win32MsgDlg.h"
#include "ui/win32/Win32NErrorDlg.h"
// The interface's method, not the ANSI/wide switch of <windows.h>.
#undef MessageBox

TMsgDlgContent MessageBoxContent(const std::string& AText, unsigned AFlags) {
  struct TGroupButton {
    TMsgDlgBtn Button;
    const char* Text;
    int Code;
  };
  std::vector<TGroupButton> Group;
  // MB_OK and a group without a case of its own both get the single OK button.
  switch (AFlags & MB_BUTTONGROUP) {
    case MB_OKCANCEL: Group = {{mbOK, "ОК", IDOK}, {mbCancel, "Отмена", IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      Group = {{mbAbort, "Прервать", IDABORT}, {mbRetry, "Повторить", IDRETRY}, {mbIgnore, "Пропустить", IDIGNORE}}; break;
    case MB_YESNOCANCEL: Group = {{mbYes, "Да", IDYES}, {mbNo, "Нет", IDNO}, {mbCancel, "Отмена", IDCANCEL}}; break;
    case MB_YESNO: Group = {{mbYes, "Да", IDYES}, {mbNo, "Нет", IDNO}}; break;
    case MB_RETRYCANCEL: Group = {{mbRetry, "Повторить", IDRETRY}, {mbCancel, "Отмена", IDCANCEL}}; break;
    default: Group = {{mbOK, "ОК", IDOK}}; break;
  }
  TMsgDlgContent Content;
  Content.Message = AText;
  // With MB_YESNOCANCEL, Yes gets the first flag and Cancel the second; a lone OK is first and
  // last at once, so it gets both.
  for (size_t I = 0; I < Group.size(); ++I)
    Content.Buttons.push_back({Group[I].Button, Group[I].Text, Group[I].Code, I == 0, I + 1 == Group.size()});
  return Content;
}

int TWin32Interaction::MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  if (!DesktopAvailable()) return FConsole.MessageBox(AText, ACaption, AFlags);
  TWin32MsgDlg Dialog(MessageBoxKind(AFlags), MessageBoxContent(AText, AFlags), ACaption);
  return Dialog.Execute();
}

int TWin32Interaction::ShowMessageDialog(const TMessageDialog& ADialog) {
  if (!DesktopAvailable()) return FConsole.ShowMessageDialog(ADialog);
  TWin32MsgDlg Dialog(ADialog.Type, PrepareMsgDlg(ADialog));
  return Dialog.Execute();
}

int TWin32Interaction::ShowErrorList(const TNErrorDlgList& AErrors) {
  if (!DesktopAvailable()) return FConsole.ShowErrorList(AErrors);
  TWin32NErrorDlg Dialog(PrepareErrorDlg(AErrors));
  return Dialog.Execute();
}

void InstallWin32Forms() { InstallUserInteraction(std::make_shared<TWin32Interaction>()); }
