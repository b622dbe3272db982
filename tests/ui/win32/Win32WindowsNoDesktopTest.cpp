// The settings, progress and status windows of the Windows forms where no window can
// be shown (Wine without a display, as a service would be): no settings window (the
// program prints the settings), the console's progress and status forms, the
// program's texts left to the terminal, and the console application object.
#include "ui/Application.h"
#include "ui/ConsoleApplication.h"
#include "ui/ConsoleStatusForm.h"
#include "ui/UserInteraction.h"
#include "ui/win32/Win32Interaction.h"
#include "ui/win32/Win32Controls.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32WindowsNoDesktop, TheConsoleFormsStayAndNothingWaitsForAWindow) {
  ASSERT_FALSE(DesktopAvailable());
  InstallWin32Application();
  EXPECT_NE(dynamic_cast<TConsoleApplication*>(&Application()), nullptr);
  TWin32Interaction Forms;
  EXPECT_EQ(Forms.CreateSettingsWindow(TSettingsWindowState(1, "C:\\share", ""), {}), nullptr);
  EXPECT_NE(dynamic_cast<TConsoleStatusForm*>(Forms.CreateStatusForm(sfCancelButton).get()), nullptr);
  EXPECT_FALSE(Forms.ShowProgramText("updater.exe /?", "Обновление клиентской части", MB_ICONINFORMATION));
  // The console's progress view prints the status once shown.
  testing::internal::CaptureStderr();
  auto View = Forms.CreateProgressView();
  View->SetCaption("Обновление файлов программы");
  View->Show();
  View->SetStatusText("Ожидание завершения клиента");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Ожидание завершения клиента"), std::string::npos);
}

}  // namespace
