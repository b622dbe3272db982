// The Windows forms where no window can be shown (Wine without a display, as a
// service would be): every message goes to the console form, which takes the
// answer that loses nothing, and nothing waits for a window nobody sees.
#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"
#include "ui/UserInteraction.h"
#include "ui/win32/Win32Interaction.h"
#include "ui/win32/Win32Controls.h"
#undef MessageBox

#include <gtest/gtest.h>

namespace {

class Win32NoDesktopTest : public ::testing::Test {
 protected:
  Win32NoDesktopTest() { InstallWin32Forms(); }
  ~Win32NoDesktopTest() override { InstallUserInteraction(nullptr); }
};

TEST_F(Win32NoDesktopTest, MessagesTakeTheAnswerThatLosesNothing) {
  ASSERT_FALSE(DesktopAvailable());
  IUserInteraction& User = UserInteraction();
  EXPECT_EQ(User.MessageBox("Заменить?", "Обновление", MB_YESNO), IDNO);
  EXPECT_EQ(User.MessageBox("Готово", "Обновление", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(User.ShowMessageDialog({TMsgDlgType::mtWarning, "Продолжить?", "", mbYes | mbCancel}), mrCancel);
  EXPECT_EQ(User.ShowMessageDialog({TMsgDlgType::mtError, "Сбой", "подробно", 0}), mrOk);
  // An ignorable server error is not ignored without a user to ask.
  EXPECT_EQ(User.ShowErrorList({TNErrorDlgData{"", "Нарушено ограничение", "", true, true}}), mrCancel);
}

}  // namespace
