// The native Windows forms as a user meets them: created in this process on a
// display (Wine with a virtual X display), driven by window messages, checked for
// their texts, their controls' rectangles, their answers and the run log.
#include "ui/DialogLog.h"
#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"
#include "ui/UserInteraction.h"
#include "ui/win32/Win32Interaction.h"
#include "ui/win32/Win32MsgDlg.h"
#include "ui/win32/Win32NErrorDlg.h"
#undef MessageBox

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/RunLog.h"
#include "platform/Charset.h"
#include "platform/WideText.h"

namespace {

// Holds the Ctrl key down for the thread's key state while it lives.
class TCtrlDown {
 public:
  // 0x80 is the high bit of a key's entry, the one Windows reads as "held down"; the destructor
  // writes 0, so the key is up again when the scope ends, even if the test leaves it early.
  TCtrlDown() { SetCtrl(0x80); }
  ~TCtrlDown() { SetCtrl(0); }

 private:
  // Reads the whole table first and changes a single entry, so the other keys keep their state.
  // SetKeyboardState changes the calling thread's table, so the form under test has to live on the
  // same thread.
  static void SetCtrl(BYTE AState) {
    BYTE Keys[256];
    GetKeyboardState(Keys);
    Keys[VK_CONTROL] = AState;
    SetKeyboardState(Keys);
  }
};

// Sent, not posted: the window procedure runs at once and has finished when this returns, so a
// test can read the clipboard on the next line. The key also bypasses any message loop, which is
// why the Ctrl state has to be set by hand.
void SendKey(HWND AWindow, WPARAM AKey) { SendMessageW(AWindow, WM_KEYDOWN, AKey, 0); }

// The visible buttons of a form, left to right, with their texts.
std::vector<std::string> VisibleButtonTexts(const TWin32Form& AForm, int AFirst, int ALast) {
  // The texts come in the order of the ids, with both ends of the range included. An id without a
  // control is skipped before its visibility is asked for; a shown button with an empty text still
  // adds an empty string.
  std::vector<std::string> Texts;
  for (int Id = AFirst; Id <= ALast; ++Id)
    if (AForm.Control(Id) && AForm.ControlShown(Id)) Texts.push_back(AForm.ControlText(Id));
  return Texts;
}

// A user in front of the screen: when the next form shows, the button with the text
// is pressed (BM_CLICK) from a timer of the form's own modal loop; the form's caption
// and the texts of its static and edit controls are kept.
struct TScreenUser {
  // Static because the window and timer callbacks are plain functions with no object to reach;
  // what OnTimer finds stays here for the test to read after the form has closed.
  static inline std::string Button;
  static inline std::string Caption;
  static inline std::vector<std::string> Texts;

  // Call it before the call that shows the form, since that one blocks until an answer comes. One
  // call serves one form. AButton must equal the button's text byte for byte, so a Latin letter
  // does not match its Cyrillic lookalike; without a match nothing is pressed and the form goes on
  // waiting.
  static void PressWhenShown(const std::string& AButton) {
    Button = AButton;
    Caption.clear();
    Texts.clear();
    // With no window given the timer belongs to the thread, and its callback runs when a loop of
    // this thread dispatches WM_TIMER. The form's modal loop does that, so no second thread is
    // needed.
    SetTimer(nullptr, 0, 50, &OnTimer);
  }

 private:
  static BOOL CALLBACK FindForm(HWND AWindow, LPARAM AResult) {
    wchar_t Class[32] = L"";
    GetClassNameW(AWindow, Class, 32);
    if (lstrcmpW(Class, L"UpdaterForm") == 0 && IsWindowVisible(AWindow)) {
      *reinterpret_cast<HWND*>(AResult) = AWindow;
      // FALSE ends the enumeration at the first visible form, whose handle is already stored
      // through AResult.
      return FALSE;
    }
    return TRUE;
  }
  static BOOL CALLBACK Visit(HWND AChild, LPARAM AButton) {
    wchar_t Class[32] = L"";
    GetClassNameW(AChild, Class, 32);
    std::string Text = WindowTextUtf8(AChild);
    // Class and text must both match, and the button must be visible. What fails the test falls to
    // the next branch, so the texts of the form's other buttons are collected among Texts too;
    // children without text are left out.
    if (lstrcmpiW(Class, L"Button") == 0 && Text == Button && IsWindowVisible(AChild))
      *reinterpret_cast<HWND*>(AButton) = AChild;
    else if (!Text.empty())
      Texts.push_back(Text);
    return TRUE;
  }
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR AId, DWORD) {
    HWND Form = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindForm, reinterpret_cast<LPARAM>(&Form));
    // No visible form yet: the timer stays alive and looks again at its next tick, 50 ms later.
    if (!Form) return;
    // Stopped before the press, so that a form shown later is not answered by this timer; each
    // PressWhenShown starts a new one.
    KillTimer(nullptr, AId);
    Caption = WindowTextUtf8(Form);
    HWND Target = nullptr;
    EnumChildWindows(Form, Visit, reinterpret_cast<LPARAM>(&Target));
    // Posted so that the callback returns first and the form's own loop then handles the click
    // like a user's.
    if (Target) PostMessageW(Target, BM_CLICK, 0, 0);
  }
};

// Gives each test its own log folder and the Windows forms. FSavedFolder takes the old LogFolder
// in the initializer list, before the body overwrites it, and the destructor's body puts it back
// while Dir still exists, since members are destroyed after that body.
class Win32FormsTest : public ::testing::Test {
 protected:
  Win32FormsTest() : FSavedFolder(LogFolder) {
    LogFolder = Dir.Path() + "\\";
    SetApplicationTitle("Обновление клиентской части");
    InstallWin32Forms();
  }
  ~Win32FormsTest() override {
    InstallUserInteraction(nullptr);
    LogFolder = FSavedFolder;
  }

  // A fatal failure here keeps the test's body from running, so a missing display is reported as a
  // failure instead of leaving the test to wait for a window.
  void SetUp() override { ASSERT_TRUE(DesktopAvailable()) << "the form tests need a display (Xvfb)"; }

  // The log's lines without their time stamps.
  std::vector<std::string> LogLines() {
    std::vector<std::string> Lines;
    // The log is read as text in the locale's charset and converted, so that its lines can be
    // compared with the UTF-8 literals of the tests.
    std::string Text = CharsetToUtf8(ReadFile(Dir / LogFileName()), LocaleCharset());
    // A line counts when it ends with CR LF; a tail without it is left out. The step of 2 passes
    // over that pair.
    for (size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
      std::string Line = Text.substr(Start, End - Start);
      // Cuts after the second space: "D T Text here" gives "Text here". With fewer than two spaces
      // the outer find gives npos, npos + 1 wraps to 0, and the whole line is kept.
      Lines.push_back(Line.substr(Line.find(' ', Line.find(' ') + 1) + 1));
    }
    return Lines;
  }

  TTempDir Dir;

 private:
  std::string FSavedFolder;
};

// --- the message dialog ---

struct TMsgCase {
  const char* Name;
  TMsgDlgType Type;
  const char* Message;
  TMsgDlgButtons Buttons;
  const char* Shown;                  // the message memo's text
  std::vector<std::string> Answers;   // the answer buttons shown
  // True for the form without answer buttons, which has its own OK button and a resizable frame.
  // The cases reach it with a button set of 0.
  bool DetailsMode;
};

TEST_F(Win32FormsTest, MessageDialogShowsThePreparedMessageAndTheRussianButtons) {
  // A blank message takes a text from the dialog type, here "Ошибка."; a full stop is added after
  // a plain word and not after "?" or "!". 0xFFF has twelve bits set and gives twelve buttons, one
  // of them without a text. mbCancel reads "Нет", which is why that text stands twice in the last
  // case.
  const TMsgCase Cases[] = {
      {"empty error", TMsgDlgType::mtError, "  ", 0, "Ошибка.", {}, true},
      {"one word", TMsgDlgType::mtInformation, "Готово", mbOK, "Готово.", {"ОK"}, false},
      {"question", TMsgDlgType::mtConfirmation, "Продолжить?", mbYes | mbNo, "Продолжить?", {"Да", "Нет"}, false},
      {"yes and cancel", TMsgDlgType::mtWarning, "Сервер занят", mbYes | mbCancel, "Сервер занят.", {"Да", "Нет"},
       false},
      {"all twelve", TMsgDlgType::mtCustom, "Все кнопки!", 0xFFF, "Все кнопки!",
       {"Да", "Нет", "ОK", "Нет", "Отмена", "Повторить", "Игнорировать", "Все", "Нет для всех", "Да для всех", "",
        "Закрыть"},
       false},
  };
  for (const TMsgCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWin32MsgDlg Dialog(Case.Type, PrepareMsgDlg({Case.Type, Case.Message, "", Case.Buttons}));
    EXPECT_EQ(WindowTextUtf8(Dialog.Handle()), "Обновление клиентской части");
    EXPECT_EQ(Dialog.ControlText(TWin32MsgDlg::IdMessage), Case.Shown);
    // Twelve ids, IdAnswer to IdAnswer + 11, cover the largest possible set, so a button shown
    // beyond those a case expects would be noticed.
    EXPECT_EQ(VisibleButtonTexts(Dialog, TWin32MsgDlg::IdAnswer, TWin32MsgDlg::IdAnswer + 11), Case.Answers);
    // In answer mode the OK control is not created at all, so its absence is tested by a null
    // handle and not by its visibility.
    EXPECT_EQ(Dialog.Control(TWin32MsgDlg::IdOk) != nullptr, Case.DetailsMode);
    const bool Resizable = (GetWindowLongW(Dialog.Handle(), GWL_STYLE) & WS_THICKFRAME) != 0;
    EXPECT_EQ(Resizable, Case.DetailsMode);
    const bool HasIcon = SendMessageW(Dialog.Control(TWin32MsgDlg::IdIcon), STM_GETICON, 0, 0) != 0;
    EXPECT_EQ(HasIcon, Case.Type != TMsgDlgType::mtCustom);
  }
}

TEST_F(Win32FormsTest, MessageDialogAnswerModeLayout) {
  TWin32MsgDlg Dialog(TMsgDlgType::mtWarning, PrepareMsgDlg({TMsgDlgType::mtWarning, "Сервер занят", "", mbYes | mbCancel}));
  const TPixelRect Top = Dialog.TopPanel();
  EXPECT_EQ(Top.Left, 2);
  EXPECT_EQ(Top.Top, 2);
  EXPECT_EQ(Top.Height, 60);
  const TPixelRect Row = Dialog.ButtonPanel();
  // 66 is the top margin 2, the panel's 60, and 2 + 2 between the panels. With the row's 27 and 2
  // below it the client height comes to 95.
  EXPECT_EQ(Row.Top, 66);
  EXPECT_EQ(Row.Height, 27);
  EXPECT_EQ(Dialog.ClientHeight(), 60 + 4 + 27 + 4);  // the panels and their margins
  // The icon: 32 x 32, centred in its 42-pixel panel and 4 pixels to the right.
  const TPixelRect Icon = Dialog.ControlRect(TWin32MsgDlg::IdIcon);
  EXPECT_EQ(Icon.Left, 4 + 5 + 4);
  EXPECT_EQ(Icon.Width, 32);
  EXPECT_EQ(Icon.Height, 32);
  // The buttons: at least 56 wide, 21 high, 8 apart, centred in the row.
  const TPixelRect Yes = Dialog.ControlRect(TWin32MsgDlg::IdAnswer);
  const TPixelRect No = Dialog.ControlRect(TWin32MsgDlg::IdAnswer + 1);
  EXPECT_GE(Yes.Width, 56);
  EXPECT_EQ(Yes.Height, 21);
  // (27 - 21) / 2 = 3: the button stands in the middle of the row's height.
  EXPECT_EQ(Yes.Top, Row.Top + 3);
  EXPECT_EQ(No.Left - (Yes.Left + Yes.Width), 8);
  // Compares the free space left of the first button with that right of the last. One pixel of
  // difference is allowed because an odd remainder cannot be halved evenly.
  EXPECT_NEAR(Yes.Left - Row.Left, Row.Left + Row.Width - (No.Left + No.Width), 1);
  // One short line: centred in a window just wide enough (and no wider than half
  // the screen).
  EXPECT_TRUE(GetWindowLongW(Dialog.Control(TWin32MsgDlg::IdMessage), GWL_STYLE) & ES_CENTER);
  // The comparison is strict, so a short message must leave the window below the limit that a long
  // one grows to.
  EXPECT_LT(Dialog.ClientWidth(), ScreenSize().cx / 2);
}

TEST_F(Win32FormsTest, LongMessageWrapsAtHalfTheScreenAndATallOneScrolls) {
  std::string Long;
  for (int I = 0; I < 12; ++I) Long += "Файл клиентской части не может быть заменён, пока клиент работает. ";
  TWin32MsgDlg Wide(TMsgDlgType::mtWarning, PrepareMsgDlg({TMsgDlgType::mtWarning, Long, "", mbOK}));
  RECT Window{};
  GetWindowRect(Wide.Handle(), &Window);
  // GetWindowRect includes the frame, so the bound is half the screen with 12 pixels of allowance.
  // The lower bound of a third shows that the window widened before the text wrapped.
  EXPECT_LE(Window.right - Window.left, ScreenSize().cx / 2 + 12);
  EXPECT_GT(Window.right - Window.left, ScreenSize().cx / 3);
  // 60 is the panel's height for one short line; more than that means the text took several lines.
  // The panel grows for them, so no scroll bar is needed yet.
  EXPECT_GT(Wide.TopPanel().Height, 60);
  EXPECT_FALSE(GetWindowLongW(Wide.Control(TWin32MsgDlg::IdMessage), GWL_STYLE) & WS_VSCROLL);

  std::string Tall;
  // Sixty short lines ask for height and not for width, which brings the form to its other limit.
  for (int I = 0; I < 60; ++I) Tall += "Строка " + std::to_string(I) + "\n";
  TWin32MsgDlg Scrolled(TMsgDlgType::mtWarning, PrepareMsgDlg({TMsgDlgType::mtWarning, Tall, "", mbOK}));
  EXPECT_TRUE(GetWindowLongW(Scrolled.Control(TWin32MsgDlg::IdMessage), GWL_STYLE) & WS_VSCROLL);
  const RECT Area = WorkArea();
  // The limit is a third of the work area, the screen without the taskbar; beyond it the text
  // scrolls instead of making the window taller.
  EXPECT_LE(Scrolled.TopPanel().Height, (Area.bottom - Area.top) / 3);
}

TEST_F(Win32FormsTest, DetailsOpenWithTheirButtonAndCtrlCCopiesMessageAndDetails) {
  TWin32MsgDlg Dialog(TMsgDlgType::mtInformation,
                      PrepareMsgDlg({TMsgDlgType::mtInformation, "Обновлено 3 файла", "a.dll\nb.dll\nc.dll", 0}));
  HWND Info = Dialog.Control(TWin32MsgDlg::IdInfoButton);
  EXPECT_EQ(WindowTextUtf8(Info), ">>");
  EXPECT_TRUE(Dialog.ControlEnabled(TWin32MsgDlg::IdInfoButton));
  EXPECT_FALSE(Dialog.ControlShown(TWin32MsgDlg::IdInfo));
  EXPECT_EQ(Dialog.ControlRect(TWin32MsgDlg::IdOk).Width, 64);
  EXPECT_EQ(Dialog.ControlRect(TWin32MsgDlg::IdOk).Height, 20);
  // Kept to check that closing the details brings back this very height, although the window is
  // resized by hand in between.
  const int Closed = Dialog.ClientHeight();
  const int Width = Dialog.ClientWidth();

  SendMessageW(Info, BM_CLICK, 0, 0);
  EXPECT_TRUE(Dialog.InfoShown());
  EXPECT_EQ(WindowTextUtf8(Info), "<<");
  EXPECT_TRUE(Dialog.ControlShown(TWin32MsgDlg::IdInfo));
  // A multi-line edit control breaks lines at CR LF, so the memo holds converted line ends. The
  // clipboard text further down keeps the plain LF inside the details and puts CR LF after the
  // message.
  EXPECT_EQ(Dialog.ControlText(TWin32MsgDlg::IdInfo), "a.dll\r\nb.dll\r\nc.dll");
  EXPECT_GT(Dialog.ClientHeight(), Closed + 30);
  EXPECT_EQ(Dialog.ClientWidth(), Width);
  const TPixelRect Panel = Dialog.InfoPanel();
  const TPixelRect Memo = Dialog.ControlRect(TWin32MsgDlg::IdInfo);
  EXPECT_EQ(Memo.Left, Panel.Left + 6);
  EXPECT_EQ(Memo.Top + Memo.Height, Panel.Top + Panel.Height - 6);
  // The window now grows downwards as the user drags it, and the details with it.
  SetWindowPos(Dialog.Handle(), nullptr, 0, 0, Width + 200, 600, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(Dialog.ControlRect(TWin32MsgDlg::IdInfo).Width, Dialog.ClientWidth() - 16);

  SendMessageW(Info, BM_CLICK, 0, 0);
  EXPECT_FALSE(Dialog.InfoShown());
  EXPECT_EQ(Dialog.ClientHeight(), Closed);

  {
    // The inner block releases Ctrl right after the key, so the rest of the test runs with it up.
    TCtrlDown Ctrl;
    SendKey(Dialog.Handle(), 'C');
  }
  LCID Locale = 0;
  EXPECT_EQ(ClipboardText(Dialog.Handle(), &Locale), "Обновлено 3 файла.\r\na.dll\nb.dll\nc.dll");
  // 1049 (0x0419) is the locale id of Russian, put on the clipboard along with the text.
  EXPECT_EQ(Locale, 1049u);
}

struct TAnswerCase {
  const char* Name;
  TMsgDlgButtons Buttons;
  // The index counts the buttons asked for, not the bits of the set: with mbYes | mbYesToAll,
  // index 1 is "Да для всех".
  int Press;  // an answer button's index, or -1 for Escape, -2 for Enter, -3 for Tab and Enter
  int Result;
};

TEST_F(Win32FormsTest, MessageDialogAnswersByButtonEscapeAndEnter) {
  const TAnswerCase Cases[] = {
      {"Да", mbYes | mbCancel, 0, mrYes},
      {"Нет", mbYes | mbCancel, 1, mrCancel},
      {"Esc", mbYes | mbCancel, -1, mrCancel},
      {"Enter takes the default", mbYes | mbCancel, -2, mrYes},
      {"Enter takes the button that has the focus", mbYes | mbCancel, -3, mrCancel},
      {"Esc takes Отмена", mbOK | mbAbort, -1, mrAbort},
      {"Повторить (after Отмена)", mbRetry | mbAbort, 1, mrRetry},
      {"Да для всех", mbYes | mbYesToAll, 1, mrYesToAll},
  };
  for (const TAnswerCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWin32MsgDlg Dialog(TMsgDlgType::mtConfirmation,
                        PrepareMsgDlg({TMsgDlgType::mtConfirmation, "Продолжить?", "", Case.Buttons}));
    HWND Default = Dialog.Control(TWin32MsgDlg::IdAnswer);  // the focus is there when the dialog shows
    // The input is queued before Execute, which blocks; its modal loop finds the messages waiting
    // and answers them.
    if (Case.Press >= 0) {
      PostMessageW(Dialog.Control(TWin32MsgDlg::IdAnswer + Case.Press), BM_CLICK, 0, 0);
    } else if (Case.Press == -3) {
      // Both keys are addressed to the first button, although Tab has moved the focus by the time
      // Enter is handled. The expected mrCancel shows that Enter follows the focus and not the
      // window the message was posted to.
      PostMessageW(Default, WM_KEYDOWN, VK_TAB, 0);
      PostMessageW(Default, WM_KEYDOWN, VK_RETURN, 0);
    } else {
      PostMessageW(Default, WM_KEYDOWN, Case.Press == -1 ? VK_ESCAPE : VK_RETURN, 0);
    }
    EXPECT_EQ(Dialog.Execute(), Case.Result);
  }
}

TEST_F(Win32FormsTest, ShownDialogsAndBoxesAreLoggedWithTheAnswer) {
  TScreenUser::PressWhenShown("Нет");
  EXPECT_EQ(TMsgDlg::ShowWarning("Продолжить обновление", mbYes | mbCancel), mrCancel);
  TScreenUser::PressWhenShown("OK");
  EXPECT_EQ(TMsgDlg::ShowException(std::runtime_error("Сбой задачи")), mrOk);
  TScreenUser::PressWhenShown("ОК");
  // A message box keeps its text as given, while the dialogs above add a full stop; the log shows
  // the same difference.
  EXPECT_EQ(AppMessageBox("Процесс обновления завершен", MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(TScreenUser::Caption, "Обновление клиентской части");
  EXPECT_EQ(TScreenUser::Texts, (std::vector<std::string>{"Процесс обновления завершен"}));  // as given
  TScreenUser::PressWhenShown("Нет");
  // Called on the interaction itself, past AppMessageBox, and it leaves no line in the log. Four
  // boxes were shown and three lines are expected. Of these, only the one that offered a choice
  // carries an answer.
  EXPECT_EQ(UserInteraction().MessageBox("Заменить?", "Обновление", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "Сообщение (предупреждение): Продолжить обновление. — ответ: Нет",
                            "Сообщение (ошибка): Сбой задачи.",
                            "Сообщение (информация): Процесс обновления завершен",
                        }));
}

// --- the error list dialog ---

TNErrorDlgContent Ignorable(bool AAll) {
  // The first true makes the error ignorable, which turns the form into a question; AAll adds the
  // "Да для всех" button. The empty first field means there is no server document to take rows
  // from.
  return PrepareErrorDlg(TNErrorDlgData{"", "Нарушено ограничение целостности", "Таблица CLIENTS", true, AAll});
}

TEST_F(Win32FormsTest, ErrorListOfAnIgnorableErrorAsksWithDaAndNet) {
  TWin32NErrorDlg Dialog(Ignorable(false));
  EXPECT_EQ(WindowTextUtf8(Dialog.Handle()), "Обновление клиентской части");
  EXPECT_EQ(Dialog.ControlText(TWin32NErrorDlg::IdTitle), "Ошибки при выполнении операции. Игнорировать?");
  // The range runs over "Да для всех" as well, which is hidden here and so missing from the list.
  // The details button reads "<<" while the details are closed, the opposite of the message
  // dialog's.
  EXPECT_EQ(VisibleButtonTexts(Dialog, TWin32NErrorDlg::IdDetails, TWin32NErrorDlg::IdCancel),
            (std::vector<std::string>{"<<", "Да", "Нет"}));
  EXPECT_EQ(Dialog.DefaultButton(), TWin32NErrorDlg::IdYes);
  // Without a document the list still gets one row.
  EXPECT_EQ(SendMessageW(Dialog.Control(TWin32NErrorDlg::IdRows), LB_GETCOUNT, 0, 0), 1);
  // The layout: the title 44 high, the buttons 90 x 23 at the right, 6 from the
  // edges, the details button 59 x 23 at the left.
  const int Width = Dialog.ClientWidth(), Height = Dialog.ClientHeight();
  const TPixelRect Cancel = Dialog.ControlRect(TWin32NErrorDlg::IdCancel);
  const TPixelRect Yes = Dialog.ControlRect(TWin32NErrorDlg::IdYes);
  const TPixelRect Details = Dialog.ControlRect(TWin32NErrorDlg::IdDetails);
  EXPECT_EQ(Cancel.Left + Cancel.Width, Width - 6);
  EXPECT_EQ(Cancel.Top + Cancel.Height, Height - 6);
  EXPECT_EQ(Cancel.Width, 90);
  EXPECT_EQ(Cancel.Height, 23);
  // The gap of 9 is two margins side by side, 3 and 6.
  EXPECT_EQ(Yes.Left + Yes.Width, Cancel.Left - 3 - 6);  // its left margin and the right one of "Да"
  EXPECT_EQ(Details.Width, 59);
  EXPECT_EQ(Details.Left, 3);
  const TPixelRect Rows = Dialog.ControlRect(TWin32NErrorDlg::IdRows);
  EXPECT_EQ(Rows.Left, 4);
  EXPECT_EQ(Rows.Top, 48);
  // 35 is the button row: 6 above, 23 for the button and 6 below. The list fills what lies between
  // it and the title, starting at 44 + 4 = 48.
  EXPECT_EQ(Rows.Top + Rows.Height, Height - 35);

  TWin32NErrorDlg All(Ignorable(true));
  EXPECT_EQ(VisibleButtonTexts(All, TWin32NErrorDlg::IdYes, TWin32NErrorDlg::IdCancel),
            (std::vector<std::string>{"Да", "Да для всех", "Нет"}));
}

TEST_F(Win32FormsTest, ErrorListOfAnErrorThatCannotBeIgnoredHasOnlyOK) {
  TWin32NErrorDlg Dialog(PrepareErrorDlg(TNErrorDlgData{"", "Сервер недоступен", "", false, false}));
  EXPECT_EQ(Dialog.ControlText(TWin32NErrorDlg::IdTitle), "Ошибки при выполнении операции.");
  EXPECT_EQ(VisibleButtonTexts(Dialog, TWin32NErrorDlg::IdYes, TWin32NErrorDlg::IdCancel),
            (std::vector<std::string>{"OK"}));
  // The single button stands at the Cancel id with the text "OK", so confirming the message also
  // returns mrCancel. A caller cannot take that result for consent to ignore the error.
  EXPECT_EQ(Dialog.DefaultButton(), TWin32NErrorDlg::IdCancel);
  PostMessageW(Dialog.Control(TWin32NErrorDlg::IdRows), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Dialog.Execute(), mrCancel);
}

TEST_F(Win32FormsTest, ErrorListRowsComeFromTheDocumentsErrorList) {
  // The entries differ in their flags attribute, 1, none and 0, and each of them still gets a row.
  const std::string Document =
      "<ERROR><ERROR-LIST><E flags=\"1\"><MESSAGE><![CDATA[Первая]]></MESSAGE></E>"
      "<E><MESSAGE><![CDATA[Вторая]]></MESSAGE></E><E flags=\"0\"><MESSAGE><![CDATA[Третья]]></MESSAGE></E>"
      "</ERROR-LIST></ERROR>";
  TWin32NErrorDlg Dialog(PrepareErrorDlg(TNErrorDlgData{Document, "Ошибки", "", true, false}));
  HWND Rows = Dialog.Control(TWin32NErrorDlg::IdRows);
  // Fatal if wrong, because the row with index 2 is read next.
  ASSERT_EQ(SendMessageW(Rows, LB_GETCOUNT, 0, 0), 3);
  // LB_GETTEXT is not told the buffer's size and copies the whole row with its terminator, so the
  // buffer must be longer than the longest text read here.
  wchar_t Text[64] = L"";
  SendMessageW(Rows, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(Text));
  EXPECT_EQ(WideToUtf8(Text), "Третья");
  // Each row at least as high as its icon and 6 more.
  EXPECT_GE(SendMessageW(Rows, LB_GETITEMHEIGHT, 0, 0), 30);
}

TEST_F(Win32FormsTest, ErrorListDetailsShowTheirPagesAndCtrlCCopies) {
  // Set before the content is prepared and the form created. With this value the server's response
  // gets a page of its own; the test after this one sets it empty and that page is gone.
  TEnvGuard Developer("developer", "1");
  TWin32NErrorDlg Dialog(PrepareErrorDlg(TNErrorDlgData{"<ERROR><MESSAGE>x</MESSAGE></ERROR>", "Нарушено ограничение",
                                                        "Таблица CLIENTS", true, false}));
  EXPECT_FALSE(Dialog.DetailsOpen());
  EXPECT_FALSE(Dialog.ControlShown(TWin32NErrorDlg::IdPages));
  SendMessageW(Dialog.Control(TWin32NErrorDlg::IdDetails), BM_CLICK, 0, 0);
  EXPECT_TRUE(Dialog.DetailsOpen());
  EXPECT_EQ(Dialog.ControlText(TWin32NErrorDlg::IdDetails), ">>");
  EXPECT_EQ(Dialog.TabTexts(), (std::vector<std::string>{"Ошибка", "Подробно", "Ответ сервера"}));
  // With a detail text the form opens on that text's page. Without one, as in the test below, the
  // current page stays the list of rows.
  EXPECT_EQ(Dialog.CurrentPage(), TWin32NErrorDlg::IdAltMsg);
  EXPECT_TRUE(Dialog.ControlShown(TWin32NErrorDlg::IdAltMsg));
  EXPECT_EQ(Dialog.ControlText(TWin32NErrorDlg::IdAltMsg), "Таблица CLIENTS");
  EXPECT_NE(Dialog.ControlText(TWin32NErrorDlg::IdResponse).find("<MESSAGE>x</MESSAGE>"), std::string::npos);
  // The page lies inside the tab control, below its tabs.
  const TPixelRect Pages = Dialog.ControlRect(TWin32NErrorDlg::IdPages);
  const TPixelRect Page = Dialog.ControlRect(TWin32NErrorDlg::IdAltMsg);
  EXPECT_GT(Page.Top, Pages.Top + 10);
  EXPECT_LE(Page.Left + Page.Width, Pages.Left + Pages.Width);
  {
    TCtrlDown Ctrl;
    SendKey(Dialog.Handle(), 'C');
  }
  LCID Locale = 0;
  // The two texts are joined by two carriage returns, and no full stop is added, unlike in the
  // message dialog's copy.
  EXPECT_EQ(ClipboardText(Dialog.Handle(), &Locale), "Нарушено ограничение\r\rТаблица CLIENTS");
  EXPECT_EQ(Locale, 1049u);
  SendMessageW(Dialog.Control(TWin32NErrorDlg::IdDetails), BM_CLICK, 0, 0);
  EXPECT_FALSE(Dialog.DetailsOpen());
  // Closing takes the tabs away and leaves the list of rows as the content shown.
  EXPECT_TRUE(Dialog.TabTexts().empty());
  EXPECT_TRUE(Dialog.ControlShown(TWin32NErrorDlg::IdRows));
}

TEST_F(Win32FormsTest, ErrorListWithoutDeveloperHidesTheServerResponse) {
  TEnvGuard Developer("developer", "");
  TWin32NErrorDlg Dialog(PrepareErrorDlg(TNErrorDlgData{"<ERROR/>", "Ошибка", "", true, false}));
  Dialog.ToggleDetails();
  EXPECT_EQ(Dialog.TabTexts(), (std::vector<std::string>{"Ошибка"}));
  EXPECT_EQ(Dialog.CurrentPage(), TWin32NErrorDlg::IdRows);
}

TEST_F(Win32FormsTest, ErrorListAnswersAreLogged) {
  TScreenUser::PressWhenShown("Да для всех");
  EXPECT_EQ(TNErrorDlg::ShowDlg(TNErrorDlgData{"", "Нарушено ограничение", "", true, true}), mrYesToAll);
  TScreenUser::PressWhenShown("Да");
  EXPECT_EQ(TNErrorDlg::ShowDlg(TNErrorDlgData{"", "Нарушено ограничение", "", true, false}), mrYes);
  // Built and run directly, without TNErrorDlg::ShowDlg, so its answer is missing from the log:
  // two lines are expected for three forms. The line is written by the ShowDlg route.
  TWin32NErrorDlg Dialog(Ignorable(false));
  // Posted to the form itself, so Escape must work without any control being its target.
  PostMessageW(Dialog.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(Dialog.Execute(), mrCancel);
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "Сообщение (ошибка): Ошибки при выполнении операции. Игнорировать? Нарушено ограничение — ответ: Да для всех",
                "Сообщение (ошибка): Ошибки при выполнении операции. Игнорировать? Нарушено ограничение — ответ: Да",
            }));
}

}  // namespace
