// The user interaction of the Windows program: message boxes, the message dialog
// and the error list dialog are the native forms of this folder (TWin32MsgDlg,
// TWin32NErrorDlg). Where no window can be shown (no desktop to show it on: a
// service, a session without a display) the message goes to the console form,
// which prints it and takes the answer that loses nothing, so that an unattended
// run never waits on a window nobody sees. The status and progress windows are the
// console forms. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/ConsoleInteraction.h"
#include "ui/Msg_Dlg.h"
#include "ui/UserInteraction.h"

class TWin32Interaction : public IUserInteraction {
 public:
  int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;
  int ShowMessageDialog(const TMessageDialog& ADialog) override;
  int ShowErrorList(const TNErrorDlgList& AErrors) override;

 private:
  TConsoleInteraction FConsole;
};

// The content of a message box drawn as the message dialog: the text as it is
// given and the Russian buttons of the flags' group, the first the default, the
// last taking Escape; the answers are the box's button codes.
TMsgDlgContent MessageBoxContent(const std::string& AText, unsigned AFlags);

// Installs the Windows forms for the rest of the process.
void InstallWin32Forms();
