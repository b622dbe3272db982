#include "ui/win32/Win32StatusForm.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/WideText.h"
#include "ui/win32/Win32Application.h"

namespace {

constexpr int ClientWidth = 471;
constexpr int ClientHeight = 141;
constexpr int ButtonPanelHeight = 30;
constexpr int PanelBorder = 8;
constexpr DWORD StatusStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
const wchar_t TakeOverProcProperty[] = L"UpdaterTakeOverProc";
const wchar_t TakeOverCountProperty[] = L"UpdaterTakeOverCount";

// The panel above the buttons (border 8): the caption line at its top, the bar at
// its bottom with margins 8 left, top and right and 16 below, the info text in
// between with margins 8.
constexpr int PanelLeft = PanelBorder;
constexpr int PanelRight = ClientWidth - PanelBorder;
constexpr int PanelTop = PanelBorder;
constexpr int PanelBottom = ClientHeight - ButtonPanelHeight - PanelBorder;
constexpr TPixelRect CaptionRect{PanelLeft, PanelTop, PanelRight - PanelLeft, 19};
constexpr TPixelRect BarRect{PanelLeft + 8, PanelBottom - 16 - 16, PanelRight - PanelLeft - 16, 16};
constexpr TPixelRect InfoRect{PanelLeft + 8, PanelTop + 19 + 8, PanelRight - PanelLeft - 16,
                              BarRect.Top - 8 - 8 - (PanelTop + 19 + 8)};
// The buttons, anchored at the top right of the button panel.
constexpr TPixelRect CancelRect{ClientWidth - 8 - 80, ClientHeight - ButtonPanelHeight + 2, 80, 20};
constexpr TPixelRect HideRect{CancelRect.Left - 6 - 80, CancelRect.Top, 80, 20};

// The blocking procedure of a taken window.
LRESULT CALLBACK TakenWindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  auto Remembered = reinterpret_cast<WNDPROC>(GetPropW(AWindow, TakeOverProcProperty));
  if (!Remembered) return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  if (AMessage == WM_MOUSEACTIVATE) {
    HWND Active = GetActiveWindow();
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
  if (Count == 0) {
    auto Previous = SetWindowLongPtrW(AWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TakenWindowProc));
    SetPropW(AWindow, TakeOverProcProperty, reinterpret_cast<HANDLE>(Previous));
  }
  SetPropW(AWindow, TakeOverCountProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(Count + 1)));
}

void GiveBack(HWND AWindow) {
  if (!IsWindow(AWindow) || !GetPropW(AWindow, TakeOverProcProperty)) return;
  int Count = TakeOverCount(AWindow);
  if (Count > 1) {
    SetPropW(AWindow, TakeOverCountProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(Count - 1)));
    return;
  }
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
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(AWindow, TakeOverCountProperty)));
}

// The window: it reports what its buttons, Escape and the close box ask for; the
// form decides.
class TWin32StatusWindow : public TWin32Form {
 public:
  explicit TWin32StatusWindow(int AFlags)
      : TWin32Form("Статус", StatusStyle, WS_EX_DLGMODALFRAME, ClientWidth, ClientHeight, NamedFont(L"Tahoma", 11)) {
    AddLabel("", CaptionRect, StatusCaptionId, SS_LEFT);
    AddControl(WC_STATICW, "", SS_OWNERDRAW, InfoRect, StatusInfoId);
    AddControl(PROGRESS_CLASSW, "", 0, BarRect, StatusBarId);
    AddButton("Скрыть", HideRect, StatusHideId);
    AddButton("Отмена", CancelRect, StatusCancelId);
    ShowControl(StatusHideId, (AFlags & sfHideButton) != 0);
    ShowControl(StatusCancelId, (AFlags & sfCancelButton) != 0);
    CenterOnScreen();
  }

  std::function<void(int AResult, bool ACloseBox)> OnResult;
  std::string Info;

 protected:
  bool OnCommand(int AId, int ACode, HWND) override {
    if (ACode != BN_CLICKED || (AId != StatusHideId && AId != StatusCancelId)) return false;
    OnResult(AId == StatusHideId ? mrOk : mrCancel, false);
    return true;
  }
  // Escape is "Отмена", and nothing when that button is not shown.
  bool OnShortcut(WPARAM AKey, bool) override {
    if (AKey != VK_ESCAPE) return false;
    if (ControlShown(StatusCancelId)) OnResult(mrCancel, false);
    return true;
  }
  // The close box.
  void OnCancel() override { OnResult(mrCancel, true); }
  LRESULT WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) override {
    if (AMessage == WM_DRAWITEM && AWParam == StatusInfoId) {
      DrawInfo(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
      return TRUE;
    }
    return TWin32Form::WindowProc(AMessage, AWParam, ALParam);
  }

 private:
  // Word-wrapped, centred vertically, an ellipsis where the text is cut.
  void DrawInfo(const DRAWITEMSTRUCT& AItem) {
    HDC Context = AItem.hDC;
    FillRect(Context, &AItem.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    std::wstring Text = EditControlText(Info);
    HGDIOBJ Old = SelectObject(Context, Font());
    const UINT Format = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS;
    RECT Measure = AItem.rcItem;
    DrawTextW(Context, Text.c_str(), -1, &Measure, Format | DT_CALCRECT);
    RECT Area = AItem.rcItem;
    const int Height = Measure.bottom - Measure.top;
    if (Height < Area.bottom - Area.top) Area.top += (Area.bottom - Area.top - Height) / 2;
    SetBkMode(Context, TRANSPARENT);
    SetTextColor(Context, GetSysColor(COLOR_BTNTEXT));
    DrawTextW(Context, Text.c_str(), -1, &Area, Format);
    SelectObject(Context, Old);
  }
};

TWin32StatusForm::TWin32StatusForm(int AFlags)
    : TStatusFormBase(AFlags), FWindow(std::make_unique<TWin32StatusWindow>(AFlags)) {
  FWindow->OnResult = [this](int AResult, bool ACloseBox) { WindowResult(AResult, ACloseBox); };
  FWindow->SetControlText(StatusCaptionId, GetCaption());
  ShowBar();
}

TWin32StatusForm::~TWin32StatusForm() {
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
  FWindow->Info = AValue;
  InvalidateRect(FWindow->Control(StatusInfoId), nullptr, TRUE);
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

// The marquee for no position; a position is kept within 0..max, and an empty range
// shows an empty bar.
void TWin32StatusForm::ShowBar() {
  HWND Bar = FWindow->Control(StatusBarId);
  LONG Style = GetWindowLongW(Bar, GWL_STYLE);
  if (!GetProgressMode()) {
    if (!(Style & PBS_MARQUEE)) SetWindowLongW(Bar, GWL_STYLE, Style | PBS_MARQUEE);
    SendMessageW(Bar, PBM_SETMARQUEE, TRUE, 30);
    return;
  }
  if (Style & PBS_MARQUEE) {
    SendMessageW(Bar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongW(Bar, GWL_STYLE, Style & ~PBS_MARQUEE);
  }
  const int Max = std::max(GetMax(), 0);
  SendMessageW(Bar, PBM_SETRANGE32, 0, std::max(Max, 1));
  SendMessageW(Bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(GetPosition(), 0, Max)), 0);
}

void TWin32StatusForm::ShowWindowNow() {
  ShowWindow(FWindow->Handle(), SW_SHOW);
  SetForegroundWindow(FWindow->Handle());
  BringWindowToTop(FWindow->Handle());
}

int TWin32StatusForm::ShowModal() {
  std::vector<HWND> Disabled = ThreadWindows(FWindow->Handle(), true);
  for (HWND Window : Disabled) EnableWindow(Window, FALSE);
  // The other windows come back however the wait ends.
  struct TEnableAgain {
    std::vector<HWND>& Windows;
    HWND Own;
    ~TEnableAgain() {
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
  if (InModalState())
    FModalResult = AResult;
  else if (ACloseBox)
    Close();
}

void TWin32StatusForm::setModal() {
  for (HWND Window : ThreadWindows(FWindow->Handle(), false)) {
    TakeOver(Window);
    FWindowList.push_back(Window);
  }
  TStatusFormBase::setModal();
  ShowWindowNow();
}

void TWin32StatusForm::ReleaseWindows() {
  for (HWND Window : FWindowList) GiveBack(Window);
  FWindowList.clear();
}

void TWin32StatusForm::unsetModal() {
  ReleaseWindows();
  TStatusFormBase::unsetModal();
}
