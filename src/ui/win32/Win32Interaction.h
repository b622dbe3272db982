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
  // The windows of Win32Windows.cpp: the status window of background jobs, the
  // progress window, the settings window (which becomes the main window), the wait
  // cursor and the boxes of the program's texts; without a desktop the console
  // forms (and no settings window, no box).
  IStatusFormPtr CreateStatusForm(int AFlags) override;
  std::unique_ptr<IProgressView> CreateProgressView() override;
  std::unique_ptr<ISettingsWindow> CreateSettingsWindow(TSettingsWindowState AState,
                                                        TSettingsWindowHandlers AHandlers) override;
  void SetBusyCursor(bool ABusy) override;
  bool ShowProgramText(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;

 private:
  TConsoleInteraction FConsole;
};

// The content of a message box drawn as the message dialog: the text as it is
// given and the Russian buttons of the flags' group, the first the default, the
// last taking Escape; the answers are the box's button codes.
TMsgDlgContent MessageBoxContent(const std::string& AText, unsigned AFlags);

// Installs the Windows forms for the rest of the process.
void InstallWin32Forms();
// Installs the application object of the forms (TWin32Application) when there is a
// desktop; without one the console application object stays.
void InstallWin32Application();
