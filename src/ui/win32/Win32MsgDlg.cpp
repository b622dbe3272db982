/*
 * Builds and runs a modal message window whose size follows its text. The constructor creates the
 * controls with placeholder rectangles, measures the message and then the details to find
 * FClientWidth, FTopHeight and FInfoHeight, and only then sizes the window; each step reads what
 * the one before it left, so the order matters. Layout places the controls from those heights and
 * the current client size, and runs again when the window is resized. Opening the details flips
 * FInfoShown, from which the wanted height, the panels and the least window size follow. OK, or an
 * answer that has a result, ends the modal loop.
 */
#include "ui/UserInteraction.h"
#include "ui/win32/Win32MsgDlg.h"

#include <algorithm>

#include "platform/WideText.h"

namespace {

constexpr int PanelMargin = 2;
constexpr int IconPanelWidth = 42;
constexpr int IconSize = 32;
constexpr int InfoButtonsWidth = 75;
constexpr int ButtonRowHeight = 27;
constexpr int MessageMargin = 4;
constexpr int InfoMargin = 6;
constexpr UINT_PTR CaretTimerId = 0x4352;
constexpr LCID RussianLocale = 1049;

// The left edge of the message panel: the icon panel and the margins around it.
constexpr int MessagePanelLeft = 2 * PanelMargin + IconPanelWidth + 2 * PanelMargin;

// A custom type gives null, and CreateControls then leaves the icon control empty.
LPCWSTR TypeIcon(TMsgDlgType AType) {
  switch (AType) {
    case TMsgDlgType::mtWarning: return IDI_WARNING;
    case TMsgDlgType::mtError: return IDI_ERROR;
    case TMsgDlgType::mtInformation: return IDI_INFORMATION;
    case TMsgDlgType::mtConfirmation: return IDI_QUESTION;
    case TMsgDlgType::mtCustom: break;
  }
  return nullptr;
}

// Zero stands for silence: Execute skips MessageBeep then, since MessageBeep(0) would still play
// the default sound.
UINT TypeSound(TMsgDlgType AType) {
  switch (AType) {
    case TMsgDlgType::mtWarning: return MB_ICONEXCLAMATION;
    case TMsgDlgType::mtError: return MB_ICONHAND;
    case TMsgDlgType::mtInformation: return MB_ICONASTERISK;
    case TMsgDlgType::mtConfirmation: return MB_ICONQUESTION;
    case TMsgDlgType::mtCustom: break;
  }
  return 0;
}

DWORD DialogStyle(const TMsgDlgContent& AContent) {
  return WS_POPUP | WS_CAPTION | WS_SYSMENU | (AContent.DetailsMode ? WS_THICKFRAME : 0);
}

// The width and height that the window's frame adds to its client area.
SIZE FrameSize(HWND AWindow) {
  RECT Rect{0, 0, 0, 0};
  // The frame is worked out around an empty client rectangle, so whatever size comes back is frame
  // alone. The styles are read from the window itself, as details mode has a thicker, sizable
  // frame.
  AdjustWindowRectEx(&Rect, static_cast<DWORD>(GetWindowLongW(AWindow, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(AWindow, GWL_EXSTYLE)));
  return {Rect.right - Rect.left, Rect.bottom - Rect.top};
}

// The left and right inner margins of an edit control together.
int EditMargins(HWND AEdit) {
  // EM_GETMARGINS packs the left margin in the low word and the right one in the high word.
  LRESULT Margins = SendMessageW(AEdit, EM_GETMARGINS, 0, 0);
  return LOWORD(Margins) + HIWORD(Margins) + 2;
}

// The client width that shows the whole caption beside the close box.
int CaptionWidth(HWND AWindow) {
  NONCLIENTMETRICSW Metrics{};
  Metrics.cbSize = sizeof(Metrics);
  // On failure the result is 0, which drops out of the std::max in PrepareMessage and leaves the
  // width as it was.
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0)) return 0;
  HFONT Font = CreateFontIndirectW(&Metrics.lfCaptionFont);
  // The extra character is room for the terminating null that GetWindowTextW writes; the resize
  // after it cuts the string to the characters really copied.
  std::wstring Caption(static_cast<size_t>(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  Caption.resize(static_cast<size_t>(GetWindowTextW(AWindow, Caption.data(), static_cast<int>(Caption.size()))));
  const int Width = static_cast<int>(MeasureText(Font, Caption).cx);
  DeleteObject(Font);
  return Width + GetSystemMetrics(SM_CXSIZE) + 16;
}

// Short texts share a least width of 70 scaled pixels, so "OK" and "Нет" come out equally wide; a
// longer text gets 10 scaled pixels around it.
int AnswerButtonWidth(HFONT AFont, const std::string& AText) {
  return std::max(ScaledPixels(70), static_cast<int>(MeasureText(AFont, Utf8ToWide(AText)).cx) + ScaledPixels(10));
}

}  // namespace

TWin32MsgDlg::TWin32MsgDlg(TMsgDlgType AType, const TMsgDlgContent& AContent)
    : TWin32MsgDlg(AType, AContent, ApplicationTitle()) {}

TWin32MsgDlg::TWin32MsgDlg(TMsgDlgType AType, const TMsgDlgContent& AContent, const std::string& ACaption)
    : TWin32Form(ACaption, DialogStyle(AContent), WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, 429, 188,
                 IconTitleFont()),
      FType(AType),
      FContent(AContent) {
  CreateControls();
  PrepareMessage();
  PrepareInfo();
  SetHeight();
  CenterOnScreen();
  RECT Window{};
  GetWindowRect(Handle(), &Window);
  // Set last on purpose: while it is 0, SetHeight takes the computed FClientWidth and OnMinMaxInfo
  // sets no limits.
  FInitWidth = Window.right - Window.left;
  EnableControl(IdInfoButton, FContent.HasInfo);
}

void TWin32MsgDlg::CreateControls() {
  HWND Icon = AddControl(WC_STATICW, "", SS_ICON | SS_CENTERIMAGE, {0, 0, IconSize, IconSize}, IdIcon);
  if (LPCWSTR Name = TypeIcon(FType))
    SendMessageW(Icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, Name)), 0);
  AddMemo(FContent.Message, {0, 0, 10, 10}, IdMessage);
  if (FContent.DetailsMode) {
    AddButton("OK", {0, 0, 64, 20}, IdOk, true);
    AddButton(">>", {0, 0, 64, 20}, IdInfoButton);
  }
  AddMemo(FContent.Info, {0, 0, 10, 10}, IdInfo, WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
  ShowControl(IdInfo, false);
  if (ButtonsShown()) CreateAnswerButtons();
}

// The identifier is IdAnswer plus the index in FContent.Buttons; OnCommand turns it back into the
// index, so the two must stay in step. The width set here is final, and PrepareMessage and
// LayoutAnswerButtons read it back from the control.
void TWin32MsgDlg::CreateAnswerButtons() {
  for (size_t I = 0; I < FContent.Buttons.size(); ++I) {
    const TMsgDlgButtonInfo& Button = FContent.Buttons[I];
    const int Id = IdAnswer + static_cast<int>(I);
    AddButton(Button.Text, {0, 0, AnswerButtonWidth(Font(), Button.Text), 21}, Id, false);
    if (Button.Default) SetDefaultButton(Id);
    if (Button.Cancel) SetCancelResult(Button.ModalResult);
  }
}

// Must add up to what Layout leaves around the memo. With answer buttons it is 50 + 8 + 6 = 64, in
// details mode 50 + 8 + 83 = 141; Layout gives the memo exactly the client width less that number.
// A margin changed in one place only would make the text wrap differently from how it was
// measured.
int TWin32MsgDlg::NotMessageWidth() const {
  const int Right = FContent.DetailsMode ? PanelMargin + PanelMargin + InfoButtonsWidth + 2 * PanelMargin : 2 * PanelMargin + PanelMargin;
  return MessagePanelLeft + 2 * MessageMargin + Right;
}

void TWin32MsgDlg::PrepareMessage() {
  HWND Memo = Control(IdMessage);
  const std::wstring Text = EditControlText(FContent.Message);
  if (!Text.empty()) {
    const int Frame = FrameSize(Handle()).cx;
    const int Side = EditMargins(Memo);
    // The window may take half the screen. With a screen 1920 wide, answer buttons and a frame of
    // 6 pixels, 960 - 64 - 6 = 890 is left for the memo.
    const int Widest = ScreenSize().cx / 2 - NotMessageWidth() - Frame;
    const SIZE OneLine = MeasureText(Font(), Text);
    const int MemoHeight = FTopHeight - 2 * PanelMargin - 2 * MessageMargin;
    if (Text.find(L'\n') == std::wstring::npos && OneLine.cx + Side < Widest && OneLine.cy < MemoHeight) {
      // One short line: a window just wide enough, the text in the middle.
      FCentredMessage = true;
      FMessageHeight = OneLine.cy + 2;
      // The memo handle taken above is dead after this call; Side was read from it beforehand.
      RecreateMessage(ES_CENTER);
      FClientWidth = OneLine.cx + Side + NotMessageWidth();
    } else {
      // Wrapped at the widest width; no higher than a third of the work area, with a
      // scroll bar beyond that.
      SIZE Wrapped = MeasureText(Font(), Text, std::max(Widest - Side, 50));
      const RECT Area = WorkArea();
      const int Highest = (Area.bottom - Area.top) / 3 - FrameSize(Handle()).cy -
                          (ButtonsShown() ? ButtonRowHeight : 0) - 10;
      if (Wrapped.cy > Highest) {
        Wrapped.cy = Highest;
        // The scroll bar takes its width from inside the memo, so the memo is widened by as much
        // and the lines still break where they were measured.
        Wrapped.cx += GetSystemMetrics(SM_CXVSCROLL);
        RecreateMessage(WS_VSCROLL);
      }
      FClientWidth = Wrapped.cx + Side + NotMessageWidth() + 10;
      // The top panel grows by just what the text lacks. At the starting height of 60 the memo has
      // 48 pixels; a text 120 high adds 72, and 132 - 12 is again 120 in Layout.
      if (MemoHeight < Wrapped.cy) FTopHeight += Wrapped.cy - MemoHeight;
    }
  }
  // The row of answer buttons always fits.
  int Row = 0;
  if (ButtonsShown())
    for (size_t I = 0; I < FContent.Buttons.size(); ++I)
      Row += ControlRect(IdAnswer + static_cast<int>(I)).Width + ScaledPixels(10);
  // Each button was counted with a gap after it, one more gap than LayoutAnswerButtons uses.
  FClientWidth = std::max(FClientWidth, Row + 2 * PanelMargin + 10);
  if (FContent.DetailsMode) FClientWidth = std::max(FClientWidth, NotMessageWidth() + 60);
  // Nor is the caption cut off.
  FClientWidth = std::max(FClientWidth, CaptionWidth(Handle()));
}

void TWin32MsgDlg::RecreateMessage(DWORD AStyle) {
  DestroyWindow(Control(IdMessage));
  AddMemo(FContent.Message, {0, 0, 10, 10}, IdMessage, AStyle);
}

// Needs the final FClientWidth, since the details wrap at the width they will have in the window.
// Without details FInfoHeight keeps its initial value.
void TWin32MsgDlg::PrepareInfo() {
  if (!FContent.HasInfo) return;
  HWND Memo = Control(IdInfo);
  const int MemoWidth = FClientWidth - 2 * PanelMargin - 2 * InfoMargin;
  const int Wrap = MemoWidth - GetSystemMetrics(SM_CXVSCROLL) - EditMargins(Memo) - 4;
  const SIZE Text = MeasureText(Font(), EditControlText(FContent.Info), std::max(Wrap, 50));
  const RECT Area = WorkArea();
  // The height is the text with its margins, but at most about a third of the work area; the memo
  // scrolls beyond that. A text 100 high asks for 100 + 12 + 10 + 4 = 126, well under the 332 that
  // a work area of 1040 allows.
  FInfoHeight = std::min(static_cast<int>(Text.cy) + 2 * InfoMargin + 10 + 4,
                         static_cast<int>(Area.bottom - Area.top) / 3 - 2 * PanelMargin - 10);
}

int TWin32MsgDlg::WantedClientHeight() const {
  return FTopHeight + 2 * PanelMargin + (ButtonsShown() ? ButtonRowHeight + 2 * PanelMargin : 0) +
         (FInfoShown ? FInfoHeight + 2 * PanelMargin : 0);
}

void TWin32MsgDlg::SetHeight() {
  // After construction the present client width is kept, so opening or closing the details does
  // not undo a width the user has dragged.
  SetClientSize(ClientWidth() > 0 && FInitWidth ? ClientWidth() : FClientWidth, WantedClientHeight());
  // Called outright because Windows sends no WM_SIZE when the size does not change.
  Layout();
}

TPixelRect TWin32MsgDlg::TopPanel() const {
  return {PanelMargin, PanelMargin, ClientWidth() - 2 * PanelMargin, FTopHeight};
}

TPixelRect TWin32MsgDlg::ButtonPanel() const {
  return {PanelMargin, FTopHeight + 3 * PanelMargin, ClientWidth() - 2 * PanelMargin,
          ButtonsShown() ? ButtonRowHeight : 0};
}

// Takes all the height left below the other panels, so a window dragged taller gives the gain to
// the details. In details mode with FTopHeight 60 the panel starts at 66, and a client height of
// 170 leaves it 170 - 66 - 2 = 102.
TPixelRect TWin32MsgDlg::InfoPanel() const {
  const int Top = FTopHeight + 2 * PanelMargin + (ButtonsShown() ? ButtonRowHeight + 2 * PanelMargin : 0) + PanelMargin;
  return {PanelMargin, Top, ClientWidth() - 2 * PanelMargin, FInfoShown ? std::max(0, ClientHeight() - Top - PanelMargin) : 0};
}

void TWin32MsgDlg::Layout() {
  const TPixelRect Top = TopPanel();
  const int Inner = Top.Top + PanelMargin;  // the panels inside pnlTop
  const int InnerHeight = Top.Height - 2 * PanelMargin;
  MoveControl(IdIcon, {2 * PanelMargin + (IconPanelWidth - IconSize) / 2 + ScaledPixels(5),
                       Inner + (InnerHeight - IconSize) / 2, IconSize, IconSize});
  int MessageRight = Top.Left + Top.Width - PanelMargin;
  if (FContent.DetailsMode) {
    const int Buttons = Top.Left + Top.Width - PanelMargin - InfoButtonsWidth;
    MoveControl(IdOk, {Buttons + (InfoButtonsWidth - 64) / 2, Inner + PanelMargin, 64, 20});
    MoveControl(IdInfoButton, {Buttons + (InfoButtonsWidth - 64) / 2, Inner + InnerHeight - PanelMargin - 20, 64, 20});
    MessageRight = Buttons - PanelMargin;
  }
  const int MemoLeft = MessagePanelLeft + MessageMargin;
  const int MemoWidth = MessageRight - PanelMargin - MessageMargin - MemoLeft;
  const int MemoHeight = InnerHeight - 2 * MessageMargin;
  // A multi-line edit control has no vertical centring, so for a single line the memo itself is
  // made one line high and put in the middle of the panel.
  if (FCentredMessage)
    MoveControl(IdMessage, {MemoLeft, Inner + (InnerHeight - FMessageHeight) / 2, MemoWidth, FMessageHeight});
  else
    MoveControl(IdMessage, {MemoLeft, Inner + MessageMargin, MemoWidth, MemoHeight});
  if (ButtonsShown()) LayoutAnswerButtons();
  const TPixelRect Info = InfoPanel();
  if (FInfoShown)
    MoveControl(IdInfo, {Info.Left + InfoMargin, Info.Top + InfoMargin, Info.Width - 2 * InfoMargin,
                         std::max(0, Info.Height - 2 * InfoMargin)});
}

void TWin32MsgDlg::LayoutAnswerButtons() {
  const TPixelRect Row = ButtonPanel();
  const int Gap = ScaledPixels(10);
  const int Height = Row.Height - ScaledPixels(8);
  // Starting one gap below zero cancels the gap added after the last button: two buttons of 70
  // with a gap of 10 give -10 + 80 + 80 = 150. Half the rest of the row goes to the left of them.
  int Total = -Gap;
  for (size_t I = 0; I < FContent.Buttons.size(); ++I) Total += ControlRect(IdAnswer + static_cast<int>(I)).Width + Gap;
  int Left = Row.Left + (Row.Width - Total) / 2;
  for (size_t I = 0; I < FContent.Buttons.size(); ++I) {
    const int Id = IdAnswer + static_cast<int>(I);
    const int Width = ControlRect(Id).Width;
    MoveControl(Id, {Left, Row.Top + (Row.Height - Height) / 2, Width, Height});
    Left += Width + Gap;
  }
}

void TWin32MsgDlg::ToggleInfo() {
  // The flag has to change before SetHeight, because both the wanted height and the limits in
  // OnMinMaxInfo depend on it.
  FInfoShown = !FInfoShown;
  ShowControl(IdInfo, FInfoShown);
  SetControlText(IdInfoButton, FInfoShown ? "<<" : ">>");
  SetHeight();
}

void TWin32MsgDlg::CopyInfo() { CopyTextToClipboard(Handle(), MsgDlgCopyText(FContent), RussianLocale); }

int TWin32MsgDlg::Execute() {
  if (UINT Sound = TypeSound(FType)) MessageBeep(Sound);
  // Running until the window is destroyed, the timer hides the caret again after the focus moves
  // between the memos; see WindowProc.
  SetTimer(Handle(), CaretTimerId, 500, nullptr);
  return ShowModal();
}

bool TWin32MsgDlg::OnCommand(int AId, int ACode, HWND) {
  if (ACode != BN_CLICKED) return false;
  if (AId == IdOk) {
    EndModal(mrOk);
  } else if (AId == IdInfoButton) {
    if (FContent.HasInfo) ToggleInfo();
  } else if (AId >= IdAnswer && AId < IdAnswer + static_cast<int>(FContent.Buttons.size())) {
    const int Result = FContent.Buttons[static_cast<size_t>(AId - IdAnswer)].ModalResult;
    if (Result != mrNone) EndModal(Result);  // Help has none
  } else {
    return false;
  }
  return true;
}

// Ctrl+Insert works like Ctrl+C. Both copy the whole content, not the part selected in a memo.
bool TWin32MsgDlg::OnShortcut(WPARAM AKey, bool ACtrl) {
  if (!ACtrl || (AKey != 'C' && AKey != VK_INSERT)) return false;
  CopyInfo();
  return true;
}

void TWin32MsgDlg::OnResize(int, int) { Layout(); }

void TWin32MsgDlg::OnMinMaxInfo(MINMAXINFO& AInfo) {
  if (!FContent.DetailsMode || !FInitWidth) return;
  AInfo.ptMinTrackSize.x = FInitWidth;
  const SIZE Frame = FrameSize(Handle());
  if (FInfoShown) {
    AInfo.ptMinTrackSize.y = Frame.cy + FTopHeight + 2 * PanelMargin + std::min(FInfoHeight / 2, 100);
  } else {
    // With the details closed the least and greatest heights are equal, so the user can change the
    // width only. With them open the height may shrink until half of the details, or 100 pixels if
    // that is less, remains.
    AInfo.ptMinTrackSize.y = AInfo.ptMaxTrackSize.y = Frame.cy + WantedClientHeight();
  }
}

LRESULT TWin32MsgDlg::WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
    case WM_CTLCOLORSTATIC:
      // The details memo keeps the colour of text that one reads; the message memo
      // takes the dialog's background.
      if (reinterpret_cast<HWND>(ALParam) == Control(IdInfo)) {
        // The colour behind the characters and the brush for the rest of the memo must match, or
        // the text would stand on bands of another colour.
        SetBkColor(reinterpret_cast<HDC>(AWParam), GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_TIMER:
      if (AWParam != CaretTimerId) break;
      [[fallthrough]];
    // An edit control makes its caret anew on getting the focus, which can happen without any
    // activation, so the timer repeats this step. The timer message ends here, while WM_ACTIVATE
    // still goes on to the base class.
    case WM_ACTIVATE:
      // Neither memo shows a text cursor.
      if (GetFocus() == Control(IdMessage) || GetFocus() == Control(IdInfo)) HideCaret(GetFocus());
      if (AMessage == WM_TIMER) return 0;
      break;
    default: break;
  }
  return TWin32Form::WindowProc(AMessage, AWParam, ALParam);
}
