#include "ui/win32/Win32Interaction.h"

#include <windows.h>
// The interface's method, not the ANSI/wide switch of <windows.h>.
#undef MessageBox

#include "platform/WideText.h"

int TWin32Interaction::MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  // Brought to the front: the program often runs without a window of its own,
  // started by the client that has just ended.
  int Result = ::MessageBoxW(nullptr, Utf8ToWide(AText).c_str(), Utf8ToWide(ACaption).c_str(),
                             AFlags | MB_SETFOREGROUND | MB_TOPMOST);
  // No button code means no box was shown (0 by the documentation, -1 seen under
  // Wine without a display): the console form gives the message and the answer.
  if (Result <= 0) return FConsole.MessageBox(AText, ACaption, AFlags);
  return Result;
}

void InstallWin32Forms() { InstallUserInteraction(std::make_shared<TWin32Interaction>()); }
