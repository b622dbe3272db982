// The windows of the Windows user interaction beyond its dialogs: each one where a
// desktop can show it, the console form's otherwise.
#include "ui/win32/Win32Interaction.h"

#include "ui/win32/Win32Application.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32MainForm.h"
#include "ui/win32/Win32ProgForm.h"
#include "ui/win32/Win32StatusForm.h"

// The interface's method, not the ANSI/wide switch of <windows.h>.
#undef MessageBox

IStatusFormPtr TWin32Interaction::CreateStatusForm(int AFlags) {
  if (!DesktopAvailable()) return FConsole.CreateStatusForm(AFlags);
  return std::make_shared<TWin32StatusForm>(AFlags);
}

std::unique_ptr<IProgressView> TWin32Interaction::CreateProgressView() {
  if (!DesktopAvailable()) return FConsole.CreateProgressView();
  return std::make_unique<TWin32ProgressView>();
}

std::unique_ptr<ISettingsWindow> TWin32Interaction::CreateSettingsWindow(TSettingsWindowState AState,
                                                                         TSettingsWindowHandlers AHandlers) {
  if (!DesktopAvailable()) return nullptr;
  return std::make_unique<TWin32MainForm>(std::move(AState), std::move(AHandlers));
}

void TWin32Interaction::SetBusyCursor(bool ABusy) { SetCursor(LoadCursorW(nullptr, ABusy ? IDC_WAIT : IDC_ARROW)); }

bool TWin32Interaction::ShowProgramText(const std::string& AText, const std::string& ACaption, unsigned AFlags) {
  if (!DesktopAvailable()) return false;
  MessageBox(AText, ACaption, AFlags);
  return true;
}

void InstallWin32Application() {
  if (DesktopAvailable()) InstallApplication(std::make_shared<TWin32Application>());
}
