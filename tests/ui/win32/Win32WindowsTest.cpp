// The native windows of the Windows program, created in-process on a desktop (Wine
// on a virtual display in CI) and driven by window messages as a user drives them:
// the settings window, the progress window, the status window, and the activation
// message broadcast to the top-level windows. Without a
// desktop the tests are skipped (the console forms are tested elsewhere).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/XMLUtils.h"
#include "platform/ActivationChannel.h"
#include "platform/EventLoop.h"
#include "platform/WideText.h"
#include "ui/Application.h"
#include "ui/Prog_Form.h"
#include "ui/SettingsWindow.h"
#include "ui/StatusForm.h"
#include "ui/UserInteraction.h"
// The interaction's header first: <windows.h> would rename its MessageBox.
#include "ui/win32/Win32Interaction.h"
#include "ui/win32/Win32Application.h"
#include "ui/win32/Win32MainForm.h"
#include "ui/win32/Win32ProgForm.h"
#include "ui/win32/Win32StatusForm.h"

#include <commctrl.h>

namespace {

// Three entries, of which two become items of the components list. REQUIRED="0" gives an item that
// starts unchecked and can be toggled, REQUIRED="1" one that is checked and stays so.
const char* const Description =
    "<RESOURCELIST><RESOURCE>"
    "<RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\"/>"
    "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Программа обновления\" REQUIRED=\"1\"/>"
    "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\"/>"
    "</RESOURCE></RESOURCELIST>";

// The Windows forms and their application object for each test, the console ones
// put back after it.
class Win32Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so nothing is installed and the test's body does not run.
    // TearDown still runs and must work without a previous install.
    if (!DesktopAvailable()) GTEST_SKIP() << "no desktop to show windows on";
    InstallApplication(std::make_shared<TWin32Application>());
    InstallUserInteraction(std::make_shared<TWin32Interaction>());
  }
  void TearDown() override {
    InstallUserInteraction(nullptr);
    InstallApplication(nullptr);
  }

  // Lets the application handle what was posted.
  static void Pump() {
    // Several passes, because handling one posted message can post others that the test also waits
    // for.
    for (int Pass = 0; Pass < 5; ++Pass) Application().HandleMessage(20);
  }
  // A key pressed in a window, through the application's message handling.
  static void Key(HWND AWindow, WPARAM AKey) {
    // Posted, so that the key passes through the application's loop, where Enter, Escape and Tab
    // are turned into dialog actions; a sent message would go past it. The last argument is the
    // key data: a repeat count of 1, and for the release also bits 30 and 31, "was down" and "is
    // being released".
    PostMessageW(AWindow, WM_KEYDOWN, AKey, 1);
    PostMessageW(AWindow, WM_KEYUP, AKey, 0xC0000001);
    Pump();
  }
};

// Writes a rectangle as "left,top widthxheight", for example "14,25 90x14", so that one comparison
// covers four numbers and a failure shows them together.
std::string Rect(const TPixelRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width) + "x" +
         std::to_string(R.Height);
}

std::string ClientRect(HWND AWindow) {
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  RECT R{};
  GetClientRect(AWindow, &R);
  return std::to_string(R.right) + "x" + std::to_string(R.bottom);
}

// ---- The settings window ----

struct TSettingsCalls {
  // Counters and not flags, so that a handler called twice for one action is noticed.
  int Ok = 0;
  int Cancel = 0;
};

// The handlers keep a reference to ACalls, so the counters must outlive the window; the tests
// declare them before the form. AKind picks the checked radio button: 1 is the shared folder,
// while 3 leaves them unchecked.
std::unique_ptr<TWin32MainForm> SettingsWindow(int AKind, const std::string& APath, const std::string& AExPathes,
                                               TSettingsCalls& ACalls) {
  TSettingsWindowState State(AKind, APath, AExPathes);
  TXMLRoot Root = LoadDocumentElement(Description);
  // The components are added before State is moved into the window, since the local object must
  // not be used after that.
  State.AddComponents(Root.Node);
  return std::make_unique<TWin32MainForm>(
      std::move(State), TSettingsWindowHandlers{[&ACalls] { ++ACalls.Ok; }, [&ACalls] { ++ACalls.Cancel; }});
}

TEST_F(Win32Windows, TheSettingsWindowHasTheDesignedLayoutTextsAndOrder) {
  TSettingsCalls Calls;
  auto Form = SettingsWindow(1, "\\\\srv\\share", "", Calls);
  HWND Window = Form->Handle();
  EXPECT_EQ(ClientRect(Window), "507x206");
  EXPECT_EQ(WindowTextUtf8(Window), "Обновление клиентской части");
  const LONG Style = GetWindowLongW(Window, GWL_STYLE);
  EXPECT_TRUE(Style & WS_SYSMENU);
  EXPECT_FALSE(Style & WS_THICKFRAME);  // a single fixed border
  struct Expected {
    int Id;
    const char* Rect;
    const char* Text;
  };
  // Rectangles are in client coordinates. They fit together: the OK button ends at 332 + 78 = 410,
  // and "Отмена" follows 8 pixels further at 418.
  for (const Expected& E : std::vector<Expected>{
           {SettingsTypeGroupId, "6,6 292x168", "Тип обновления"},
           {SettingsShareId, "14,25 90x14", "Общая папка"},
           {SettingsPathLabelId, "27,44 65x13", "Полный путь"},
           {SettingsPathId, "104,41 184x21", "\\\\srv\\share"},
           {SettingsRemoteId, "14,79 148x13", "Удаленное соединение"},
           {SettingsExPathesId, "14,124 140x13", "Расширенный список"},
           {SettingsExPathesLabelId, "26,143 68x13", "Список путей"},
           {SettingsExPathesEditId, "104,140 184x21", ""},
           {SettingsListGroupId, "302,6 201x168", "Компоненты"},
           {SettingsListId, "309,24 186x140", ""},
           {IDOK, "332,182 78x20", "OK"},
           {IDCANCEL, "418,182 79x20", "Отмена"},
       }) {
    SCOPED_TRACE(E.Text);
    EXPECT_EQ(Rect(Form->ControlRect(E.Id)), E.Rect);
    EXPECT_EQ(Form->ControlText(E.Id), E.Text);
  }
  EXPECT_EQ(Form->DefaultButton(), IDOK);
  EXPECT_EQ(SendMessageW(Form->Control(SettingsListId), LB_GETITEMHEIGHT, 0, 0), 13);
  // The tab order: the type group's controls, the list, OK, Cancel.
  std::vector<int> Order;
  // Given no control, GetNextDlgTabItem returns the first tab stop; after the last one it starts
  // again from the beginning. The walk therefore ends when the next control is the first again,
  // and the limit of 12 stops it if the cycle does not close.
  HWND First = GetNextDlgTabItem(Window, nullptr, FALSE);
  for (HWND C = First; C && Order.size() < 12; C = GetNextDlgTabItem(Window, C, FALSE)) {
    Order.push_back(GetDlgCtrlID(C));
    if (GetNextDlgTabItem(Window, C, FALSE) == First) break;
  }
  EXPECT_EQ(Order.front(), SettingsShareId);
  EXPECT_EQ(Order.back(), IDCANCEL);
}

TEST_F(Win32Windows, TheSettingsWindowListsTheComponentsAndTogglesOnlyTheOptionalOne) {
  TSettingsCalls Calls;
  auto Form = SettingsWindow(2, "", "", Calls);
  HWND List = Form->Control(SettingsListId);
  // Fatal if wrong, as both items are read by index below.
  ASSERT_EQ(SendMessageW(List, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Form->State().Components()[0].Caption, "Конфигурация подключения");
  EXPECT_FALSE(Form->State().Components()[0].Checked);
  EXPECT_TRUE(Form->State().Components()[1].Checked);
  EXPECT_EQ(Form->State().CountChecked(), 1);
  // A click on the second item's box: required, it stays checked.
  SendMessageW(List, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 13 + 6));
  // Items are 13 pixels high, so y = 13 + 6 = 19 lies in the second one (19 / 13 = 1), and x = 5
  // falls on its check box. The release is sent as well, because the press makes the list capture
  // the mouse.
  SendMessageW(List, WM_LBUTTONUP, 0, MAKELPARAM(5, 13 + 6));
  EXPECT_EQ(Form->State().CountChecked(), 1);
  // A click on the first item's box and Space on it toggle it.
  SendMessageW(List, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  SendMessageW(List, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_TRUE(Form->State().Components()[0].Checked);
  EXPECT_EQ(Form->State().CountChecked(), 2);
  // Space acts on the selected item, so the first one is selected explicitly.
  SendMessageW(List, LB_SETCURSEL, 0, 0);
  // Sent as WM_CHAR because no loop translates a key press here. It takes back the check set by
  // the click before.
  SendMessageW(List, WM_CHAR, L' ', 0);
  EXPECT_FALSE(Form->State().Components()[0].Checked);
  // A click on a caption only selects.
  SendMessageW(List, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 6));
  SendMessageW(List, WM_LBUTTONUP, 0, MAKELPARAM(60, 6));
  // The count is still 1 from the required item. At x = 60 the click lies beyond the box, so the
  // first item stays unchecked.
  EXPECT_EQ(Form->State().CountChecked(), 1);
}

TEST_F(Win32Windows, TheSettingsWindowEnablesTheEditsAndOkByTheRules) {
  TSettingsCalls Calls;
  auto Form = SettingsWindow(3, "", "", Calls);  // kind 3: no radio button checked
  Form->Show();
  // With no type chosen there is nothing to run an update with, so OK and the edits start
  // disabled.
  for (int Id : {SettingsShareId, SettingsRemoteId, SettingsExPathesId}) EXPECT_FALSE(Form->Checked(Id));
  EXPECT_FALSE(Form->ControlEnabled(IDOK));
  EXPECT_FALSE(Form->ControlEnabled(SettingsPathId));
  EXPECT_FALSE(Form->ControlEnabled(SettingsPathLabelId));

  SendMessageW(Form->Control(SettingsShareId), BM_CLICK, 0, 0);
  EXPECT_TRUE(Form->Checked(SettingsShareId));
  EXPECT_TRUE(Form->ControlEnabled(SettingsPathId));
  EXPECT_TRUE(Form->ControlEnabled(SettingsPathLabelId));
  EXPECT_FALSE(Form->ControlEnabled(SettingsExPathesEditId));
  EXPECT_FALSE(Form->ControlEnabled(IDOK));  // the path is empty
  // Setting the text of a single-line edit makes it notify its parent just as typing does, so the
  // state and the OK button follow at once.
  SetWindowTextW(Form->Control(SettingsPathId), L"C:\\share");
  EXPECT_EQ(Form->State().Path(), "C:\\share");
  EXPECT_TRUE(Form->ControlEnabled(IDOK));
  // The rule is checked in both directions: emptying the field has to take OK away again.
  SetWindowTextW(Form->Control(SettingsPathId), L"");
  EXPECT_FALSE(Form->ControlEnabled(IDOK));

  SendMessageW(Form->Control(SettingsRemoteId), BM_CLICK, 0, 0);
  EXPECT_FALSE(Form->Checked(SettingsShareId));
  EXPECT_FALSE(Form->ControlEnabled(SettingsPathId));
  // The path was emptied above, so OK here depends on the chosen type alone.
  EXPECT_TRUE(Form->ControlEnabled(IDOK));  // whatever the edits hold

  SendMessageW(Form->Control(SettingsExPathesId), BM_CLICK, 0, 0);
  EXPECT_TRUE(Form->ControlEnabled(SettingsExPathesEditId));
  EXPECT_TRUE(Form->ControlEnabled(SettingsExPathesLabelId));
  // Choosing another type applies that type's rule at once: the list of paths is still empty, so
  // OK goes back to disabled.
  EXPECT_FALSE(Form->ControlEnabled(IDOK));
  SetWindowTextW(Form->Control(SettingsExPathesEditId), L"\\\\a\\b;\\\\c\\d");
  EXPECT_TRUE(Form->ControlEnabled(IDOK));
  EXPECT_EQ(Form->State().StoredKind(), SettingsKindPathes);

  // While OK's action runs, OK stays disabled.
  Form->SetOkRunning(true);
  // Gives the application's message handling a chance to refresh the buttons. The paths are valid,
  // so without the running state OK would be enabled again.
  Pump();
  EXPECT_FALSE(Form->ControlEnabled(IDOK));
  Form->SetOkRunning(false);
  // No pumping in between: clearing the running state applies the rules immediately.
  EXPECT_TRUE(Form->ControlEnabled(IDOK));
}

TEST_F(Win32Windows, TheSettingsWindowAnswersOkEnterEscapeAndTheCloseBox) {
  TSettingsCalls Calls;
  auto Form = SettingsWindow(1, "", "", Calls);
  Form->Show();
  // The keys go to the edit, not to a button, so Enter and Escape have to be handled for the form
  // as a whole.
  HWND Edit = Form->Control(SettingsPathId);
  // Enter and a click do nothing while OK is disabled.
  Key(Edit, VK_RETURN);
  SendMessageW(Form->Control(IDOK), BM_CLICK, 0, 0);
  // The path is still empty at this point, so neither route may reach the handler.
  EXPECT_EQ(Calls.Ok, 0);
  SetWindowTextW(Edit, L"C:\\share");
  SendMessageW(Form->Control(IDOK), BM_CLICK, 0, 0);
  // The click was sent, so the handler has already run. The Enter below is posted and is handled
  // inside Key by its pumping.
  EXPECT_EQ(Calls.Ok, 1);
  Key(Edit, VK_RETURN);
  EXPECT_EQ(Calls.Ok, 2);
  EXPECT_EQ(Calls.Cancel, 0);
  Key(Edit, VK_ESCAPE);
  EXPECT_EQ(Calls.Cancel, 1);
  // Cancelling hides the window and keeps it alive. That is why the same form can be shown again
  // for the next way of closing it.
  EXPECT_FALSE(IsWindowVisible(Form->Handle()));
  Form->Show();
  SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Calls.Cancel, 2);
  Form->Show();
  SendMessageW(Form->Control(IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_EQ(Calls.Cancel, 3);
  // The three cancelling routes must not have run OK's handler as well.
  EXPECT_EQ(Calls.Ok, 2);
}

TEST_F(Win32Windows, TheSettingsWindowIsTheMainWindowThatActivationRaises) {
  TSettingsCalls Calls;
  auto Form = SettingsWindow(2, "", "", Calls);
  Form->Show();
  // Showing the form has made it the application's main window, the one that Activate brings back
  // from the minimized state.
  EXPECT_EQ(Win32Application()->MainWindow(), Form->Handle());
  ShowWindow(Form->Handle(), SW_MINIMIZE);
  Application().Activate();
  EXPECT_FALSE(IsIconic(Form->Handle()));
}

// The activation message reaches the listener also as a broadcast to the top-level
// windows, as the client may send it.
TEST_F(Win32Windows, ABroadcastOfTheActivationMessageReachesTheListener) {
  // The message name is shared by the programs of the session, so the process id keeps test runs
  // side by side from activating each other.
  const std::string Name = "UpdaterTestBroadcast" + std::to_string(GetCurrentProcessId());
  const std::wstring Wide = Utf8ToWide(Name);
  TEventLoop Loop;
  int Activated = 0;
  TActivationChannel Channel(Name, Loop, [&] { ++Activated; });
  // With no parent given the search covers top-level windows. A message-only window would not be
  // found this way, nor would a broadcast reach it; the check of the parent below states the same
  // condition.
  HWND Listener = FindWindowExW(nullptr, nullptr, L"UpdaterActivationWindow", Wide.c_str());
  ASSERT_NE(Listener, nullptr);
  EXPECT_EQ(GetAncestor(Listener, GA_PARENT), GetDesktopWindow());
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(Wide.c_str()), 0, 0));
  // Ends as soon as the listener has been called and gives up after 50 rounds, so a lost message
  // fails the test instead of hanging it.
  for (int Pass = 0; Pass < 50 && Activated == 0; ++Pass) Loop.ProcessEvents(100);
  EXPECT_EQ(Activated, 1);
}

// ---- The progress window ----

TEST_F(Win32Windows, TheProgressWindowShowsItsTextsAndStepsThroughTheBar) {
  TProgForm Form;
  // Both texts are set before the window is shown and must be there when it appears.
  Form.SetCaption("Обновление файлов программы");
  Form.SetStatusText("Ожидание завершения клиента");
  Form.Show();
  // TProgForm is used here without a handle to its window, so the window is found by its class and
  // caption; the caption must therefore be unique among the open forms.
  HWND Window = FindWindowW(L"UpdaterForm", L"Обновление файлов программы");
  ASSERT_NE(Window, nullptr);
  EXPECT_TRUE(IsWindowVisible(Window));
  EXPECT_EQ(ClientRect(Window), "490x58");
  const LONG Style = GetWindowLongW(Window, GWL_STYLE);
  EXPECT_FALSE(Style & WS_SYSMENU);  // no system buttons
  EXPECT_TRUE(GetWindowLongW(Window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  HWND Label = GetDlgItem(Window, ProgStatusLabelId);
  HWND Bar = GetDlgItem(Window, ProgBarId);
  EXPECT_EQ(WindowTextUtf8(Label), "Ожидание завершения клиента");
  RECT R{};
  GetWindowRect(Bar, &R);
  // GetWindowRect answers in screen coordinates. The rectangle is converted as two points, top
  // left and bottom right, which gives the position inside the window.
  MapWindowPoints(HWND_DESKTOP, Window, reinterpret_cast<POINT*>(&R), 2);
  EXPECT_EQ(Rect({R.left, R.top, R.right - R.left, R.bottom - R.top}), "59,34 425x16");
  // With FALSE the message returns the upper limit of the range, 100 until SetMax changes it.
  EXPECT_EQ(SendMessageW(Bar, PBM_GETRANGE, FALSE, 0), 100);
  Form.SetMax(3);
  // Each SetStatus shows the file's name and moves the bar one step, so two files leave it at 2 of
  // 3.
  for (const char* File : {"a.dll", "b.dll"}) Form.SetStatus(File);
  EXPECT_EQ(WindowTextUtf8(Label), "b.dll");
  EXPECT_EQ(SendMessageW(Bar, PBM_GETPOS, 0, 0), 2);
  EXPECT_EQ(SendMessageW(Bar, PBM_GETRANGE, FALSE, 0), 3);
}

// ---- The status window ----

TEST_F(Win32Windows, TheStatusWindowHasItsLayoutAndTheButtonsOfItsFlags) {
  // The flags are two independent bits, so 0 to 3 covers each combination of the two buttons.
  for (int Flags : {0, 1, 2, 3}) {
    SCOPED_TRACE(Flags);
    TWin32StatusForm Form(Flags);
    TWin32Form& Window = Form.Window();
    EXPECT_EQ(ClientRect(Window.Handle()), "471x141");
    EXPECT_EQ(WindowTextUtf8(Window.Handle()), "Статус");
    EXPECT_EQ(Window.ControlText(StatusCaptionId), "Выполнение...");
    EXPECT_EQ(Window.ControlShown(StatusCancelId), (Flags & sfCancelButton) != 0);
    EXPECT_EQ(Window.ControlShown(StatusHideId), (Flags & sfHideButton) != 0);
    // Texts and rectangles are checked for each flag value: a button that was not asked for still
    // exists in its place, merely hidden, and the other one does not move into the gap.
    EXPECT_EQ(Window.ControlText(StatusCancelId), "Отмена");
    EXPECT_EQ(Window.ControlText(StatusHideId), "Скрыть");
    EXPECT_EQ(Rect(Window.ControlRect(StatusCaptionId)), "8,8 455x19");
    EXPECT_EQ(Rect(Window.ControlRect(StatusBarId)), "16,71 439x16");
    EXPECT_EQ(Rect(Window.ControlRect(StatusCancelId)), "383,113 80x20");
    EXPECT_EQ(Rect(Window.ControlRect(StatusHideId)), "297,113 80x20");
  }
}

TEST_F(Win32Windows, TheStatusBarShowsAPositionOrTheMarquee) {
  TWin32StatusForm Form(3);
  HWND Bar = Form.Window().Control(StatusBarId);
  Form.SetProgressMode(false);
  EXPECT_TRUE(GetWindowLongW(Bar, GWL_STYLE) & PBS_MARQUEE);
  EXPECT_FALSE(Form.GetProgressMode());
  Form.SetMax(10);
  Form.SetPosition(4);
  // The form itself keeps the maximum and position while the marquee runs, as a marquee has no
  // position to show.
  EXPECT_EQ(Form.GetMax(), 10);
  EXPECT_EQ(Form.GetPosition(), 4);
  Form.SetProgressMode(true);
  EXPECT_FALSE(GetWindowLongW(Bar, GWL_STYLE) & PBS_MARQUEE);
  // Back in position mode the bar must get the values set meanwhile, 4 of 10.
  EXPECT_EQ(SendMessageW(Bar, PBM_GETPOS, 0, 0), 4);
  EXPECT_EQ(SendMessageW(Bar, PBM_GETRANGE, FALSE, 0), 10);
}

TEST_F(Win32Windows, ShowModalGivesTheResultOfTheButtonsEscapeTheCloseBoxAndClose) {
  // Each case closes the modal form in another way. "Скрыть" gives 1; the cancel button, Escape
  // and the close box share the result 2; closing from code gives 8.
  struct Case {
    const char* Name;
    std::function<void(TWin32StatusForm&)> Act;
    int Result;
  };
  for (const Case& C : std::vector<Case>{
           {"Скрыть", [](TWin32StatusForm& F) { SendMessageW(F.Window().Control(StatusHideId), BM_CLICK, 0, 0); }, 1},
           {"Отмена", [](TWin32StatusForm& F) { SendMessageW(F.Window().Control(StatusCancelId), BM_CLICK, 0, 0); }, 2},
           {"Escape", [](TWin32StatusForm& F) { PostMessageW(F.Window().Control(StatusCancelId), WM_KEYDOWN, VK_ESCAPE, 1); }, 2},
           {"close box", [](TWin32StatusForm& F) { SendMessageW(F.Window().Handle(), WM_CLOSE, 0, 0); }, 2},
           {"Close", [](TWin32StatusForm& F) { F.Close(); }, 8},
       }) {
    SCOPED_TRACE(C.Name);
    TWin32StatusForm Form(3);
    // A second top-level window of the same thread, there to show that ShowModal blocks input to
    // the program's other windows and gives it back.
    HWND Other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    bool OtherDisabled = false;
    // Posted first, because ShowModal does not return until the form is closed; its loop then runs
    // the action. The captures by reference hold, as these locals outlive the call.
    Application().Post([&] {
      // Recorded before the action closes the form, since the window is enabled again once
      // ShowModal returns.
      OtherDisabled = !IsWindowEnabled(Other);
      C.Act(Form);
    });
    EXPECT_EQ(Form.ShowModal(), C.Result);
    EXPECT_TRUE(OtherDisabled);
    EXPECT_TRUE(IsWindowEnabled(Other));
    EXPECT_FALSE(IsWindowVisible(Form.Window().Handle()));
    DestroyWindow(Other);
  }
}

TEST_F(Win32Windows, SetModalTakesTheOtherWindowsOverAndTheLastUnsetGivesThemBack) {
  HWND Other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
  // The window's own procedure is kept to tell when it has been replaced and whether the same one
  // comes back.
  const auto Own = GetWindowLongPtrW(Other, GWLP_WNDPROC);
  TWin32StatusForm First(3);
  // Unlike ShowModal this returns at once. The other windows are not disabled; their window
  // procedure is replaced, and that one decides what they may react to.
  First.setModal();
  EXPECT_TRUE(IsWindowVisible(First.Window().Handle()));
  // A take-over is counted for each window, so nested status windows can release it one after the
  // other.
  EXPECT_EQ(TakeOverCount(Other), 1);
  EXPECT_NE(GetWindowLongPtrW(Other, GWLP_WNDPROC), Own);
  // The frame does not react, a click is refused while the status window is active.
  EXPECT_EQ(SendMessageW(Other, WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTCLIENT);
  SetActiveWindow(First.Window().Handle());
  EXPECT_EQ(SendMessageW(Other, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Other), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATEANDEAT);
  {
    TWin32StatusForm Second(1);
    Second.setModal();
    // The second status window takes over the first one too: the other window is now held twice,
    // the first form once. Releasing the second lowers each count by one, and the other window
    // stays held by the first.
    EXPECT_EQ(TakeOverCount(Other), 2);
    EXPECT_EQ(TakeOverCount(First.Window().Handle()), 1);
    Second.unsetModal();
    EXPECT_EQ(TakeOverCount(Other), 1);
    EXPECT_EQ(TakeOverCount(First.Window().Handle()), 0);
    EXPECT_FALSE(IsWindowVisible(Second.Window().Handle()));
  }
  First.unsetModal();
  EXPECT_EQ(TakeOverCount(Other), 0);
  // At a count of 0 the original procedure is back in place, so the window can be destroyed
  // normally at the end.
  EXPECT_EQ(GetWindowLongPtrW(Other, GWLP_WNDPROC), Own);
  EXPECT_TRUE(First.WindowList().empty());
  First.unsetModal();  // again: nothing to give back, the window only closes
  EXPECT_FALSE(IsWindowVisible(First.Window().Handle()));
  DestroyWindow(Other);
}

}  // namespace
