/*
 * Wraps plain Win32 windows and controls as forms, with helpers for fonts, text, measuring and the
 * clipboard. A form's window carries a pointer to its object in the user data; StaticWindowProc
 * reads it and routes messages to the virtual handlers. Keys take another path: the message loop
 * offers them to PreviewKey before the system's dialog handling, so the form decides on shortcuts,
 * Escape and Enter. ShowModal runs its own loop until EndModal clears FModal, with the thread's
 * other windows disabled meanwhile. Controls are addressed by their id throughout.
 */
#include "ui/win32/Win32Controls.h"

#include <commctrl.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/OSError.h"
#include "platform/Win32Error.h"
#include "platform/WideText.h"

namespace {

// PreviewFormKey compares a window's class with this name before it treats the user data as a
// form. FormOf in Win32Application.cpp does so with its own copy of the text, so the two must
// change together.
const wchar_t FormClassName[] = L"UpdaterForm";
// Tells the idle timer from a form's own timers, whose messages go on to WindowProc. A derived
// form must not use this id for another purpose.
constexpr UINT_PTR IdleTimerId = 0x4944;

// Registers the forms' window class and the common controls once.
void RegisterFormClass() {
  // The initialiser of the static runs at the first call only, so later calls cost nothing and the
  // class is not registered twice.
  static const bool Registered = [] {
    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&Controls);
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = DefWindowProcW;  // each form takes the window over at creation
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows expects a system colour used as a class brush to be raised by one, so that it
    // differs from a null brush.
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    Class.lpszClassName = FormClassName;
    return RegisterClassExW(&Class) != 0;
  }();
  (void)Registered;  // a failure shows when the first window is not created
}

bool IsWindowOf(HWND AParent, HWND AWindow) { return AWindow == AParent || IsChild(AParent, AWindow); }

// The other enabled top-level windows of the thread, disabled while a form is modal.
BOOL CALLBACK CollectEnabled(HWND AWindow, LPARAM AList) {
  auto* List = reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(AList);
  // Windows that are already disabled are left out. With one modal form opened over another, the
  // inner one therefore does not enable, when it ends, what the outer one had disabled.
  if (AWindow != List->first && IsWindowEnabled(AWindow) && IsWindowVisible(AWindow)) List->second.push_back(AWindow);
  return TRUE;
}

}  // namespace

HFONT IconTitleFont() {
  static const HFONT Font = [] {
    LOGFONTW Log{};
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(Log), &Log, 0)) return NamedFont(L"Tahoma", 13);
    return CreateFontIndirectW(&Log);
  }();
  return Font;
}

// Creates a font once per face and height and keeps the handle for later callers, so a caller must
// not delete it. A failed creation leaves a null entry, and the next call tries again.
HFONT NamedFont(const std::wstring& AFace, int APixelHeight) {
  static std::map<std::pair<std::wstring, int>, HFONT> Fonts;
  HFONT& Font = Fonts[{AFace, APixelHeight}];
  if (!Font) {
    LOGFONTW Log{};
    // A negative height asks for the height of the characters without the internal leading; a
    // positive one would mean the whole cell.
    Log.lfHeight = -APixelHeight;
    Log.lfWeight = FW_NORMAL;
    Log.lfCharSet = DEFAULT_CHARSET;
    Log.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(Log.lfFaceName, AFace.c_str(), LF_FACESIZE);
    Font = CreateFontIndirectW(&Log);
  }
  return Font;
}

// Takes four fifths of a length, rounded to the nearest pixel: 15 gives 12, and 13 gives 10.4 and
// so 10.
int ScaledPixels(int ALength) { return MulDiv(ALength, 96, 120); }

void SetWindowTextUtf8(HWND AWindow, const std::string& AText) {
  SetWindowTextW(AWindow, Utf8ToWide(AText).c_str());
}

std::string WindowTextUtf8(HWND AWindow) {
  // The extra character is room for the terminator. The length reported beforehand may exceed the
  // real one, so the string is cut to what was actually copied.
  std::wstring Text(static_cast<size_t>(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  Text.resize(static_cast<size_t>(GetWindowTextW(AWindow, Text.data(), static_cast<int>(Text.size()))));
  return WideToUtf8(Text);
}

// Edit controls break lines only at CR LF, so each break is written in that form. CR LF followed
// by a lone LF gives two breaks: the first two characters are taken as a pair and the third stands
// alone.
std::wstring EditControlText(const std::string& AText) {
  std::wstring Text = Utf8ToWide(AText);
  std::wstring Result;
  Result.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    wchar_t C = Text[I];
    // CR LF and LF CR are one break each, as are a lone CR or LF.
    if ((C == L'\r' || C == L'\n') && I + 1 < Text.size() && Text[I + 1] == (C == L'\r' ? L'\n' : L'\r')) ++I;
    if (C == L'\r' || C == L'\n')
      Result += L"\r\n";
    else
      Result += C;
  }
  return Result;
}

// Returns the size of the text in pixels. A wrap width of 0 or less means no word wrapping, though
// breaks in the text still add lines; an ampersand is measured as an ordinary character.
SIZE MeasureText(HFONT AFont, const std::wstring& AText, int AWrapWidth) {
  HDC Context = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(Context, AFont);
  RECT Rect{0, 0, AWrapWidth > 0 ? AWrapWidth : 0, 0};
  UINT Format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (AWrapWidth > 0 ? DT_WORDBREAK | DT_EDITCONTROL : 0);
  // An empty text still takes a line's height.
  DrawTextW(Context, AText.empty() ? L" " : AText.c_str(), -1, &Rect, Format);
  // The previous font goes back before the context is released, since a font must not stay
  // selected in a shared screen context.
  SelectObject(Context, Old);
  ReleaseDC(nullptr, Context);
  return {Rect.right - Rect.left, Rect.bottom - Rect.top};
}

SIZE ScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

RECT WorkArea() {
  // The whole screen stays as the answer if the system cannot tell the work area.
  RECT Area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &Area, 0);
  return Area;
}

bool DesktopAvailable() {
  // A service's window station has no visible desktop: a window there is never seen.
  USEROBJECTFLAGS Flags{};
  // When the query itself fails, the test is passed over and the probe window below decides.
  if (GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &Flags, sizeof(Flags), nullptr) &&
      !(Flags.dwFlags & WSF_VISIBLE))
    return false;
  RegisterFormClass();
  // The probe is created without the visible style, so nothing appears on the screen.
  HWND Probe = CreateWindowExW(0, FormClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (!Probe) return false;
  DestroyWindow(Probe);
  return GetSystemMetrics(SM_CXSCREEN) > 0;
}

bool CopyTextToClipboard(HWND AOwner, const std::string& AText, LCID ALocale) {
  if (!OpenClipboard(AOwner)) return false;
  EmptyClipboard();
  const std::wstring Text = Utf8ToWide(AText);
  // The size includes the terminator: five characters take 12 bytes.
  if (HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, (Text.size() + 1) * sizeof(wchar_t))) {
    memcpy(GlobalLock(Memory), Text.c_str(), (Text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(Memory);
    // Once SetClipboardData succeeds the system owns the memory, so it is freed here only on
    // failure.
    if (!SetClipboardData(CF_UNICODETEXT, Memory)) GlobalFree(Memory);
  }
  // The locale tells Windows which code page to use when another program asks for the text in a
  // non-Unicode format.
  if (HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(LCID))) {
    *static_cast<LCID*>(GlobalLock(Memory)) = ALocale;
    GlobalUnlock(Memory);
    if (!SetClipboardData(CF_LOCALE, Memory)) GlobalFree(Memory);
  }
  CloseClipboard();
  return true;
}

std::string ClipboardText(HWND AOwner, LCID* ALocale) {
  if (ALocale) *ALocale = 0;
  if (!OpenClipboard(AOwner)) return {};
  std::string Result;
  // The handle belongs to the clipboard: the text is copied out before the clipboard is closed,
  // and the memory is not freed.
  if (HANDLE Data = GetClipboardData(CF_UNICODETEXT)) {
    Result = WideToUtf8(static_cast<const wchar_t*>(GlobalLock(Data)));
    GlobalUnlock(Data);
  }
  if (HANDLE Data = GetClipboardData(CF_LOCALE); Data && ALocale) {
    *ALocale = *static_cast<const LCID*>(GlobalLock(Data));
    GlobalUnlock(Data);
  }
  CloseClipboard();
  return Result;
}

TWin32Form::TWin32Form(const std::string& ACaption, DWORD AStyle, DWORD AExStyle, int AClientWidth,
                       int AClientHeight, HFONT AFont)
    : FFont(AFont) {
  RegisterFormClass();
  RECT Rect{0, 0, AClientWidth, AClientHeight};
  // Turns the wanted client size into the outer size that CreateWindowExW takes.
  AdjustWindowRectEx(&Rect, AStyle, FALSE, AExStyle);
  FHandle = CreateWindowExW(AExStyle, FormClassName, Utf8ToWide(ACaption).c_str(), AStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, Rect.right - Rect.left, Rect.bottom - Rect.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (!FHandle) {
    FailWin32();
    RaiseLastOSError();
  }
  // The pointer is stored before the window procedure is replaced, because StaticWindowProc relies
  // on it. Messages sent during creation went to DefWindowProcW, so OnResize is not called for the
  // initial size.
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticWindowProc));
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
}

TWin32Form::~TWin32Form() {
  if (!FHandle) return;
  // The window is cut off from the object first. The messages that DestroyWindow sends would
  // otherwise reach handlers of a form that is already being destroyed.
  SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
  DestroyWindow(FHandle);
}

HWND TWin32Form::Control(int AId) const { return GetDlgItem(FHandle, AId); }

// Creates a visible child window, with the id passed in the menu argument as Win32 does for
// children. Ids should be unique within a form, since Control finds a child by its id alone.
HWND TWin32Form::AddControl(const wchar_t* AClass, const std::string& AText, DWORD AStyle, const TPixelRect& ARect,
                            int AId, DWORD AExStyle) {
  HWND Child = CreateWindowExW(AExStyle, AClass, Utf8ToWide(AText).c_str(), AStyle | WS_CHILD | WS_VISIBLE,
                               ARect.Left, ARect.Top, ARect.Width, ARect.Height, FHandle,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(AId)), GetModuleHandleW(nullptr), nullptr);
  if (!Child) {
    FailWin32();
    RaiseLastOSError();
  }
  // A new control does not take over its parent's font, so it is told which one to use.
  SendMessageW(Child, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  return Child;
}

HWND TWin32Form::AddButton(const std::string& AText, const TPixelRect& ARect, int AId, bool ADefault) {
  HWND Button = AddControl(WC_BUTTONW, AText, WS_TABSTOP | BS_PUSHBUTTON, ARect, AId);
  if (ADefault) SetDefaultButton(AId);
  return Button;
}

HWND TWin32Form::AddLabel(const std::string& AText, const TPixelRect& ARect, int AId, DWORD AStyle) {
  return AddControl(WC_STATICW, AText, AStyle | SS_NOPREFIX, ARect, AId);
}

HWND TWin32Form::AddMemo(const std::string& AText, const TPixelRect& ARect, int AId, DWORD AStyle, DWORD AExStyle) {
  HWND Memo = AddControl(WC_EDITW, "", AStyle | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, ARect, AId, AExStyle);
  // The text is set separately because it first needs its line breaks converted, which AddControl
  // does not do.
  SetWindowTextW(Memo, EditControlText(AText).c_str());
  return Memo;
}

void TWin32Form::MoveControl(int AId, const TPixelRect& ARect) {
  MoveWindow(Control(AId), ARect.Left, ARect.Top, ARect.Width, ARect.Height, TRUE);
}

TPixelRect TWin32Form::ControlRect(int AId) const {
  RECT Rect{};
  GetWindowRect(Control(AId), &Rect);
  // GetWindowRect gives screen coordinates; the two corners are mapped together to the form's
  // client area, the system that MoveControl uses.
  MapWindowPoints(HWND_DESKTOP, FHandle, reinterpret_cast<POINT*>(&Rect), 2);
  return {Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top};
}

void TWin32Form::EnableControl(int AId, bool AEnabled) {
  HWND Child = Control(AId);
  // Nothing is done when the state is already right, or when the form has no such control.
  if (Child && (IsWindowEnabled(Child) != FALSE) != AEnabled) EnableWindow(Child, AEnabled);
}

bool TWin32Form::ControlEnabled(int AId) const { return IsWindowEnabled(Control(AId)) != FALSE; }

void TWin32Form::ShowControl(int AId, bool AShown) { ShowWindow(Control(AId), AShown ? SW_SHOWNA : SW_HIDE); }

bool TWin32Form::ControlShown(int AId) const {
  // Reads the control's own style bit. IsWindowVisible would also report false for a shown control
  // while the form itself is hidden.
  return (GetWindowLongW(Control(AId), GWL_STYLE) & WS_VISIBLE) != 0;
}

void TWin32Form::SetControlText(int AId, const std::string& AText) { SetWindowTextUtf8(Control(AId), AText); }

std::string TWin32Form::ControlText(int AId) const { return WindowTextUtf8(Control(AId)); }

bool TWin32Form::Checked(int AId) const { return SendMessageW(Control(AId), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TWin32Form::SetChecked(int AId, bool AChecked) {
  SendMessageW(Control(AId), BM_SETCHECK, AChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Moves the default look from the old button to the new one; 0 leaves the form without a default.
// The id is also what Enter falls back on, what ShowModal focuses and what DM_GETDEFID reports.
void TWin32Form::SetDefaultButton(int AId) {
  if (FDefaultId && Control(FDefaultId)) SendMessageW(Control(FDefaultId), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  FDefaultId = AId;
  if (AId && Control(AId)) SendMessageW(Control(AId), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

SIZE TWin32Form::ClientSize() const {
  RECT Rect{};
  GetClientRect(FHandle, &Rect);
  return {Rect.right, Rect.bottom};
}

void TWin32Form::SetClientSize(int AWidth, int AHeight) {
  RECT Rect{0, 0, AWidth, AHeight};
  AdjustWindowRectEx(&Rect, static_cast<DWORD>(GetWindowLongW(FHandle, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(FHandle, GWL_EXSTYLE)));
  SetWindowPos(FHandle, nullptr, 0, 0, Rect.right - Rect.left, Rect.bottom - Rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Form::CenterOnScreen() {
  RECT Area = WorkArea(), Window{};
  GetWindowRect(FHandle, &Window);
  int Width = Window.right - Window.left, Height = Window.bottom - Window.top;
  // Half of the free space goes on either side: a window 400 wide in a work area from 0 to 1000
  // starts at 300.
  SetWindowPos(FHandle, nullptr, Area.left + (Area.right - Area.left - Width) / 2,
               Area.top + (Area.bottom - Area.top - Height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Form::CenterVertically() {
  RECT Area = WorkArea(), Window{};
  GetWindowRect(FHandle, &Window);
  SetWindowPos(FHandle, nullptr, Window.left, Area.top + (Area.bottom - Area.top - (Window.bottom - Window.top)) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Form::SetCaption(const std::string& ACaption) { SetWindowTextUtf8(FHandle, ACaption); }

// Shows the form and handles the thread's messages until EndModal is called, then returns its
// result. The loop serves all the thread's windows, not just this one.
int TWin32Form::ShowModal() {
  std::pair<HWND, std::vector<HWND>> Disabled{FHandle, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&Disabled));
  for (HWND Window : Disabled.second) EnableWindow(Window, FALSE);
  FModal = true;
  FModalResult = 0;
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  if (FDefaultId && Control(FDefaultId)) SetFocus(Control(FDefaultId));
  MSG Message{};
  while (FModal) {
    if (!PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      OnIdle();
      // OnIdle may itself have ended the modal state, so the flag is checked again before waiting;
      // the wait could otherwise last until some later message.
      if (FModal) WaitMessage();
      continue;
    }
    if (Message.message == WM_QUIT) {
      // The quit message was removed from the queue here, so it is posted again for the outer
      // loop, and this form ends as if cancelled.
      PostQuitMessage(static_cast<int>(Message.wParam));  // for the loop that owns it
      EndModal(FCancelResult);
      break;
    }
    // The form's key handling goes first, since IsDialogMessageW would act on Escape and Enter by
    // itself. A message taken by either is not dispatched.
    if (PreviewFormKey(Message) || IsDialogMessageW(FHandle, &Message)) continue;
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
  // The other windows are enabled before this one is hidden. With all of them still disabled,
  // Windows would have none of this thread's to activate and could bring another program to the
  // front.
  for (HWND Window : Disabled.second) EnableWindow(Window, TRUE);
  ShowWindow(FHandle, SW_HIDE);
  return FModalResult;
}

void TWin32Form::EndModal(int AResult) {
  FModalResult = AResult;
  FModal = false;
  // The loop may be sleeping in WaitMessage, where a cleared flag alone would go unnoticed.
  PostMessageW(FHandle, WM_NULL, 0, 0);  // wakes the loop
}

// Calls OnIdle at this interval through WM_TIMER, also when no other message arrives. Calling it
// again replaces the interval, as the timer id is the same.
void TWin32Form::StartIdleTimer(int AIntervalMs) { SetTimer(FHandle, IdleTimerId, static_cast<UINT>(AIntervalMs), nullptr); }

// Offers a key press to the form that owns the target window, which need not be the one running
// the modal loop. The class is checked before the cast, because other windows may keep something
// else in their user data.
bool TWin32Form::PreviewFormKey(const MSG& AMessage) {
  if (AMessage.message != WM_KEYDOWN || !AMessage.hwnd) return false;
  HWND Top = GetAncestor(AMessage.hwnd, GA_ROOT);
  if (!Top) return false;
  wchar_t Class[32] = L"";
  GetClassNameW(Top, Class, 32);
  if (lstrcmpW(Class, FormClassName) != 0) return false;
  auto* Form = reinterpret_cast<TWin32Form*>(GetWindowLongPtrW(Top, GWLP_USERDATA));
  return Form && Form->PreviewKey(AMessage);
}

// Tries the form's shortcuts first, then Escape, then Enter, so OnShortcut can override both keys.
// True means that the key is used up and must not be processed further.
bool TWin32Form::PreviewKey(const MSG& AMessage) {
  if (AMessage.message != WM_KEYDOWN || !IsWindowOf(FHandle, AMessage.hwnd)) return false;
  bool Ctrl = GetKeyState(VK_CONTROL) < 0;
  if (OnShortcut(AMessage.wParam, Ctrl)) return true;
  if (AMessage.wParam == VK_ESCAPE) {
    OnCancel();
    return true;
  }
  if (AMessage.wParam != VK_RETURN) return false;
  // Enter presses the button that has the focus, else the default one.
  HWND Focus = GetFocus();
  // Push buttons identify themselves in their answer to WM_GETDLGCODE. With the focus in a memo or
  // an edit field, Enter therefore goes to the default button.
  const bool FocusIsButton = Focus && IsChild(FHandle, Focus) &&
                             (SendMessageW(Focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
  HWND Button = FocusIsButton ? Focus : (FDefaultId ? Control(FDefaultId) : nullptr);
  if (!Button) return false;
  // A disabled or hidden button is not pressed, yet Enter still counts as handled.
  if (IsWindowEnabled(Button) && IsWindowVisible(Button)) OnCommand(GetDlgCtrlID(Button), BN_CLICKED, Button);
  return true;
}

// False means not handled, and the message then goes on to WindowProc.
bool TWin32Form::OnCommand(int, int, HWND) { return false; }

void TWin32Form::OnCancel() { EndModal(FCancelResult); }

LRESULT TWin32Form::WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  return DefWindowProcW(FHandle, AMessage, AWParam, ALParam);
}

LRESULT CALLBACK TWin32Form::StaticWindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  auto* Form = reinterpret_cast<TWin32Form*>(GetWindowLongPtrW(AWindow, GWLP_USERDATA));
  // Without an object attached the window behaves like a plain one.
  if (!Form) return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  switch (AMessage) {
    case WM_COMMAND:
      // A zero window handle means that the command does not come from a control; a real button
      // with the id IDCANCEL goes to OnCommand below.
      if (LOWORD(AWParam) == IDCANCEL && ALParam == 0) {  // IsDialogMessage's Escape
        Form->OnCancel();
        return 0;
      }
      if (Form->OnCommand(LOWORD(AWParam), HIWORD(AWParam), reinterpret_cast<HWND>(ALParam))) return 0;
      break;
    case WM_KEYDOWN: {  // a key sent to the form itself
      MSG Message{AWindow, AMessage, AWParam, ALParam, 0, {}};
      if (Form->PreviewKey(Message)) return 0;
      break;
    }
    case WM_CLOSE:
      // The default handling of WM_CLOSE would destroy the window. Returning 0 leaves it to
      // OnCancel, so the form and its controls can still be read after ShowModal.
      Form->OnCancel();
      return 0;
    case WM_SIZE:
      Form->OnResize(LOWORD(ALParam), HIWORD(ALParam));
      break;
    case WM_GETMINMAXINFO:
      Form->OnMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(ALParam));
      return 0;
    case WM_TIMER:
      if (AWParam == IdleTimerId) {
        Form->OnIdle();
        return 0;
      }
      break;
    case DM_GETDEFID:
      // The dialog key handling asks for the default button with this message; 0 says that there
      // is none.
      return Form->FDefaultId ? MAKELRESULT(Form->FDefaultId, DC_HASDEFID) : 0;
    default: break;
  }
  return Form->WindowProc(AMessage, AWParam, ALParam);
}
