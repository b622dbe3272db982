// The user interaction of the Windows program: message boxes (and the message and
// error list dialogs, which the interface puts into message boxes) are the system's
// own, MessageBoxW. Where no box can be shown (no desktop to show it on: a service,
// a session without a display) the box's message goes to the console form, which
// prints it and takes the answer that loses nothing, so that an unattended run never
// waits on a window nobody sees. The status and progress windows are the console
// forms.
#pragma once

#include <memory>
#include <string>

#include "ui/ConsoleInteraction.h"
#include "ui/UserInteraction.h"

class TWin32Interaction : public IUserInteraction {
 public:
  int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;

 private:
  TConsoleInteraction FConsole;
};

// Installs the Windows forms for the rest of the process.
void InstallWin32Forms();
