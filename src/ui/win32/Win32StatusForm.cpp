/*
 * Shows the state of a running job and blocks the thread's other windows while it is modal. The
 * form hands a new value to its base first and then to the window, which draws it and reports
 * clicks back through OnResult. ShowModal disables the other windows until the base's wait ends,
 * whereas setModal swaps their window procedures and returns, to be undone by unsetModal or the
 * destructor. The swap is recorded in properties of the taken window itself, so several forms can
 * hold the same window at once.
 */
#include "ui/win32/Win32StatusForm.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/WideText.h"
#include "ui/win32/Win32Application.h"

namespace {

constexpr int DesignWidth = 471;
constexpr int DesignHeight = 141;
constexpr int ButtonPanelHeight = 30;
constexpr int PanelBorder = 8;
constexpr DWORD StatusStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
const wchar_t TakeOverProcProperty[] = L"UpdaterTakeOverProc";
const wchar_t TakeOverCountProperty[] = L"UpdaterTakeOverCount";

// The panel above the buttons (border 8): the caption line at its top, the bar at
// its bottom with margins 8 left, top and right and 16 below, the info text in
// between with margins 8.
constexpr int PanelLeft = PanelBorder;
constexpr int PanelRight = DesignWidth - PanelBorder;
constexpr int PanelTop = PanelBorder;
constexpr int PanelBottom = DesignHeight - ButtonPanelHeight - PanelBorder;
constexpr TPixelRect CaptionRect{PanelLeft, PanelTop, PanelRight - PanelLeft, 19};
constexpr TPixelRect BarRect{PanelLeft + 8, PanelBottom - 16 - 16, PanelRight - PanelLeft - 16, 16};
// The text gets the height that is left: its top is 8 + 19 + 8 = 35, the bar starts at 103 - 32 =
// 71, and 71 - 16 - 35 leaves 20 pixels.
constexpr TPixelRect InfoRect{PanelLeft + 8, PanelTop + 19 + 8, PanelRight - PanelLeft - 16,
                              BarRect.Top - 8 - 8 - (PanelTop + 19 + 8)};
// The buttons, anchored at the top right of the button panel.
constexpr TPixelRect CancelRect{DesignWidth - 8 - 80, DesignHeight - ButtonPanelHeight + 2, 80, 20};
constexpr TPixelRect HideRect{CancelRect.Left - 6 - 80, CancelRect.Top, 80, 20};

// The blocking procedure of a taken window.
LRESULT CALLBACK TakenWindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  auto Remembered = reinterpret_cast<WNDPROC>(GetPropW(AWindow, TakeOverProcProperty));
  if (!Remembered) return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  if (AMessage == WM_MOUSEACTIVATE) {
    HWND Active = GetActiveWindow();
    // The click is eaten only while another window of this thread is active. With no active
    // window, or when this one is active, the message goes on to the remembered procedure.
    if (Active && Active != AWindow) {
      FLASHWINFO Flash{sizeof(Flash), Active, FLASHW_CAPTION, 4, 75};
      FlashWindowEx(&Flash);
      MessageBeep(0);
      return MA_NOACTIVATEANDEAT;
    }
  }
  LRESULT Result = CallWindowProcW(Remembered, AWindow, AMessage, AWParam, ALParam);
  // The frame does not react: neither moved, nor sized, nor closed by it.
  if (AMessage == WM_NCHITTEST) return HTCLIENT;
  return Result;
}

void TakeOver(HWND AWindow) {
  int Count = TakeOverCount(AWindow);
  // Only the first taker swaps the procedure. A second swap would remember TakenWindowProc as its
  // own predecessor, and it would call itself without end. Later takers just raise the count.
  if (Count == 0) {
    auto Previous = SetWindowLongPtrW(AWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TakenWindowProc));
    SetPropW(AWindow, TakeOverProcProperty, reinterpret_cast<HANDLE>(Previous));
  }
  SetPropW(AWindow, TakeOverCountProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(Count + 1)));
}

void GiveBack(HWND AWindow) {
  // A taken window may have been destroyed in the meantime, and its handle is then skipped.
  if (!IsWindow(AWindow) || !GetPropW(AWindow, TakeOverProcProperty)) return;
  int Count = TakeOverCount(AWindow);
  // With two takers the count goes from 2 to 1 here and the window stays blocked; the last one
  // restores the procedure.
  if (Count > 1) {
    SetPropW(AWindow, TakeOverCountProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(Count - 1)));
    return;
  }
  // The procedure goes back before its property is removed, because TakenWindowProc reads that
  // property for every message.
  SetWindowLongPtrW(AWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(AWindow, TakeOverProcProperty)));
  RemovePropW(AWindow, TakeOverProcProperty);
  RemovePropW(AWindow, TakeOverCountProperty);
}

struct TThreadWindows {
  HWND Except;
  bool EnabledOnly;
  std::vector<HWND> Found;
};

BOOL CALLBACK CollectThreadWindow(HWND AWindow, LPARAM AList) {
  auto& List = *reinterpret_cast<TThreadWindows*>(AList);
  if (AWindow != List.Except && IsWindowVisible(AWindow) && (!List.EnabledOnly || IsWindowEnabled(AWindow)))
    List.Found.push_back(AWindow);
  // TRUE keeps the enumeration going, whether or not this window was collected.
  return TRUE;
}

// The visible top-level windows of the thread but one (only the enabled ones).
std::vector<HWND> ThreadWindows(HWND AExcept, bool AEnabledOnly) {
  TThreadWindows List{AExcept, AEnabledOnly, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectThreadWindow, reinterpret_cast<LPARAM>(&List));
  return List.Found;
}

}  // namespace

int TakeOverCount(HWND AWindow) {
  // A missing property reads as null, which gives the count 0.
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(AWindow, TakeOverCountProperty)));
}

TWin32StatusWindow::TWin32StatusWindow(int AFlags)
    : TWin32Form("Статус", StatusStyle, WS_EX_DLGMODALFRAME, DesignWidth, DesignHeight, NamedFont(L"Tahoma", 11)) {
  AddLabel("Выполнение...", CaptionRect, StatusCaptionId, SS_LEFT);
  AddControl(WC_STATICW, "", SS_OWNERDRAW, InfoRect, StatusInfoId);
  AddControl(PROGRESS_CLASSW, "", 0, BarRect, StatusBarId);
  AddButton("Скрыть", HideRect, StatusHideId);
  AddButton("Отмена", CancelRect, StatusCancelId);
  // Both buttons exist whatever the flags say; an unwanted one is only hidden, and OnShortcut asks
  // for that state later.
  ShowControl(StatusHideId, (AFlags & sfHideButton) != 0);
  ShowControl(StatusCancelId, (AFlags & sfCancelButton) != 0);
  CenterOnScreen();
}

void TWin32StatusWindow::SetInfo(const std::string& AInfo) {
  FInfo = AInfo;
  InvalidateRect(Control(StatusInfoId), nullptr, TRUE);
}

void TWin32StatusWindow::ShowBar(bool AProgressMode, int APosition, int AMax) {
  HWND Bar = Control(StatusBarId);
  LONG Style = GetWindowLongW(Bar, GWL_STYLE);
  if (!AProgressMode) {
    // The marquee is a style of the bar, so the style is set before the animation starts and, on
    // the way back, the animation stops before the style is cleared. The test avoids setting the
    // style again on repeated calls.
    if (!(Style & PBS_MARQUEE)) SetWindowLongW(Bar, GWL_STYLE, Style | PBS_MARQUEE);
    SendMessageW(Bar, PBM_SETMARQUEE, TRUE, 30);
    return;
  }
  if (Style & PBS_MARQUEE) {
    SendMessageW(Bar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongW(Bar, GWL_STYLE, Style & ~PBS_MARQUEE);
  }
  const int Max = std::max(AMax, 0);
  SendMessageW(Bar, PBM_SETRANGE32, 0, std::max(Max, 1));
  SendMessageW(Bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(APosition, 0, Max)), 0);
}

bool TWin32StatusWindow::OnCommand(int AId, int ACode, HWND) {
  if (ACode != BN_CLICKED || (AId != StatusHideId && AId != StatusCancelId)) return false;
  if (OnResult) OnResult(AId == StatusHideId ? mrOk : mrCancel, false);
  return true;
}

bool TWin32StatusWindow::OnShortcut(WPARAM AKey, bool) {
  if (AKey != VK_ESCAPE) return false;
  if (ControlShown(StatusCancelId) && OnResult) OnResult(mrCancel, false);
  // Escape counts as handled even when it had no effect.
  return true;
}

void TWin32StatusWindow::OnCancel() {
  // The true tells the form that the close box was used, which can close a form that is not modal;
  // a button cannot do that.
  if (OnResult) OnResult(mrCancel, true);
}

LRESULT TWin32StatusWindow::WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == WM_DRAWITEM && AWParam == StatusInfoId) {
    DrawInfo(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
    return TRUE;
  }
  return TWin32Form::WindowProc(AMessage, AWParam, ALParam);
}

void TWin32StatusWindow::DrawInfo(const DRAWITEMSTRUCT& AItem) {
  HDC Context = AItem.hDC;
  FillRect(Context, &AItem.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  std::wstring Text = EditControlText(FInfo);
  HGDIOBJ Old = SelectObject(Context, Font());
  const UINT Format = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS;
  // DT_CALCRECT changes the rectangle it is given and draws nothing, so the measuring works on a
  // copy.
  RECT Measure = AItem.rcItem;
  DrawTextW(Context, Text.c_str(), -1, &Measure, Format | DT_CALCRECT);
  RECT Area = AItem.rcItem;
  const int Height = Measure.bottom - Measure.top;
  // Text lower than the area is moved down by half the difference: 14 pixels in an area of 20
  // start 3 lower. Higher text starts at the top and is cut.
  if (Height < Area.bottom - Area.top) Area.top += (Area.bottom - Area.top - Height) / 2;
  SetBkMode(Context, TRANSPARENT);
  SetTextColor(Context, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(Context, Text.c_str(), -1, &Area, Format);
  // The device context belongs to the sender of the message, so its former font is put back.
  SelectObject(Context, Old);
}

TWin32StatusForm::TWin32StatusForm(int AFlags)
    : TStatusFormBase(AFlags), FWindow(std::make_unique<TWin32StatusWindow>(AFlags)) {
  // The handler keeps a plain pointer to this form. That holds because the form owns the window
  // and cannot be copied.
  FWindow->OnResult = [this](int AResult, bool ACloseBox) { WindowResult(AResult, ACloseBox); };
  FWindow->SetControlText(StatusCaptionId, GetCaption());
  FWindow->ShowBar(GetProgressMode(), GetPosition(), GetMax());
}

TWin32StatusForm::~TWin32StatusForm() {
  // The taken windows get their procedures back first, so they can react again by the time this
  // one disappears. Close hides the window only when Visible() turns false, hence the separate
  // hiding at the end.
  ReleaseWindows();
  Close();
  ShowWindow(FWindow->Handle(), SW_HIDE);
}

TWin32Form& TWin32StatusForm::Window() { return *FWindow; }

void TWin32StatusForm::SetCaption(const std::string& AValue) {
  TStatusFormBase::SetCaption(AValue);
  FWindow->SetControlText(StatusCaptionId, AValue);
}

void TWin32StatusForm::SetInfo(const std::string& AValue) {
  TStatusFormBase::SetInfo(AValue);
  FWindow->SetInfo(AValue);
}

void TWin32StatusForm::SetProgressMode(bool AValue) {
  TStatusFormBase::SetProgressMode(AValue);
  ShowBar();
}

void TWin32StatusForm::SetMax(int AValue) {
  TStatusFormBase::SetMax(AValue);
  ShowBar();
}

void TWin32StatusForm::SetPosition(int AValue) {
  TStatusFormBase::SetPosition(AValue);
  ShowBar();
}

void TWin32StatusForm::ShowBar() { FWindow->ShowBar(GetProgressMode(), GetPosition(), GetMax()); }

void TWin32StatusForm::ShowWindowNow() {
  ShowWindow(FWindow->Handle(), SW_SHOW);
  SetForegroundWindow(FWindow->Handle());
  BringWindowToTop(FWindow->Handle());
}

int TWin32StatusForm::ShowModal() {
  // Only windows that are enabled now are collected, so one that was already disabled stays
  // disabled after the wait.
  std::vector<HWND> Disabled = ThreadWindows(FWindow->Handle(), true);
  for (HWND Window : Disabled) EnableWindow(Window, FALSE);
  // The other windows come back however the wait ends.
  struct TEnableAgain {
    std::vector<HWND>& Windows;
    HWND Own;
    ~TEnableAgain() {
      // The others are enabled before this window hides; otherwise the system would find no
      // enabled window of the thread to activate and could turn to another program. A window
      // destroyed during the wait is skipped.
      for (HWND Window : Windows)
        if (IsWindow(Window)) EnableWindow(Window, TRUE);
      ShowWindow(Own, SW_HIDE);
    }
  } Again{Disabled, FWindow->Handle()};
  ShowWindowNow();
  return TStatusFormBase::ShowModal();
}

void TWin32StatusForm::Show() {
  TStatusFormBase::Show();
  ShowWindowNow();
}

void TWin32StatusForm::Hide() {
  TStatusFormBase::Hide();
  ShowWindow(FWindow->Handle(), SW_HIDE);
}

void TWin32StatusForm::Close() {
  TStatusFormBase::Close();
  if (!Visible()) ShowWindow(FWindow->Handle(), SW_HIDE);
}

void TWin32StatusForm::WindowResult(int AResult, bool ACloseBox) {
  // In the modal state the result is only stored, for the base's wait to pick up. Outside it a
  // button's result is dropped and just the close box acts.
  if (InModalState())
    FModalResult = AResult;
  else if (ACloseBox)
    Close();
}

void TWin32StatusForm::setModal() {
  // Disabled windows are taken too, and so are other visible status windows. A window taken by two
  // calls is listed twice, which keeps its count balanced on release.
  for (HWND Window : ThreadWindows(FWindow->Handle(), false)) {
    TakeOver(Window);
    FWindowList.push_back(Window);
  }
  TStatusFormBase::setModal();
  ShowWindowNow();
}

void TWin32StatusForm::ReleaseWindows() {
  for (HWND Window : FWindowList) GiveBack(Window);
  // The emptied list makes a second release harmless, as when the destructor follows unsetModal.
  FWindowList.clear();
}

void TWin32StatusForm::unsetModal() {
  ReleaseWindows();
  TStatusFormBase::unsetModal();
}
