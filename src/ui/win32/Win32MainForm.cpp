/*
 * Shows the settings of an update: one of three sources with its path, a list of components to
 * tick, OK and Cancel. FState holds the values and decides what may be edited or pressed. The
 * controls are filled from it once; after that, input goes back to it through OnCommand and
 * ToggleComponent, and Refresh derives the enabled controls from it again. The list draws its rows
 * from FState too, so a changed tick needs a repaint. OK runs the caller's handler and leaves the
 * window open, while Cancel runs its handler and then hides the window.
 */
#include "ui/win32/Win32MainForm.h"

#include <commctrl.h>

#include "platform/WideText.h"
#include "ui/win32/Win32Application.h"

namespace {

// The client size that the rectangles below are laid out for; OnResize measures its changes from
// it.
constexpr int DesignWidth = 507;
constexpr int DesignHeight = 206;
constexpr int ItemHeight = 13;
constexpr int CheckBoxWidth = 13;
// Without WS_THICKFRAME the border cannot be dragged, so the user changes the size by maximising
// and restoring.
constexpr DWORD MainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The designed rectangles of the controls that follow the window's size; the
// others keep theirs. Positions in a group box are the box's plus its own.
constexpr TPixelRect TypeGroupRect{6, 6, 292, 168};
constexpr TPixelRect ListGroupRect{302, 6, 201, 168};
// The list is a child of the form, not of the group box, so the box's origin is added: left 309,
// top 24.
constexpr TPixelRect ListRect{302 + 7, 6 + 18, 186, 140};
constexpr TPixelRect OkRect{332, 182, 78, 20};
constexpr TPixelRect CancelRect{418, 182, 79, 20};

// Turns a position in the type group into one of the client area: (98, 35) becomes (104, 41).
TPixelRect InType(int AX, int AY, int AW, int AH) { return {TypeGroupRect.Left + AX, TypeGroupRect.Top + AY, AW, AH}; }

// The check list's own handling of the mouse and the keyboard: a click on an item's
// box and Space toggle its check mark.
LRESULT CALLBACK CheckListProc(HWND AList, UINT AMessage, WPARAM AWParam, LPARAM ALParam, UINT_PTR,
                               DWORD_PTR AForm) {
  // The form's pointer comes back as the reference data given to SetWindowSubclass.
  auto* Form = reinterpret_cast<TWin32MainForm*>(AForm);
  if (AMessage == WM_LBUTTONDOWN || AMessage == WM_LBUTTONDBLCLK) {
    // The list handles the click first, so the item is selected before its mark changes. Double
    // clicks are included because the second of two quick clicks arrives as WM_LBUTTONDBLCLK and
    // would otherwise toggle nothing.
    LRESULT Result = DefSubclassProc(AList, AMessage, AWParam, ALParam);
    // The low word is the item's index and the high word is 0 for a hit. An x of 0 to 14 counts as
    // the box; from 15 on a click only selects.
    LRESULT Hit = SendMessageW(AList, LB_ITEMFROMPOINT, 0, ALParam);
    if (HIWORD(Hit) == 0 && static_cast<short>(LOWORD(ALParam)) < CheckBoxWidth + 2) Form->ToggleComponent(LOWORD(Hit));
    return Result;
  }
  // Space is consumed here, so the list does not also treat it as a character to search for.
  if (AMessage == WM_CHAR && AWParam == L' ') {
    LRESULT Current = SendMessageW(AList, LB_GETCURSEL, 0, 0);
    if (Current != LB_ERR) Form->ToggleComponent(static_cast<size_t>(Current));
    return 0;
  }
  return DefSubclassProc(AList, AMessage, AWParam, ALParam);
}

}  // namespace

TWin32MainForm::TWin32MainForm(TSettingsWindowState AState, TSettingsWindowHandlers AHandlers)
    : TWin32Form("Обновление клиентской части", MainStyle, 0, DesignWidth, DesignHeight,
                 NamedFont(L"MS Sans Serif", 10)),
      FState(std::move(AState)),
      FHandlers(std::move(AHandlers)) {
  // Both groups read FState, which the initialiser list has already filled. The controls must
  // exist before AddTooltip and Refresh, which find them by identifier.
  AddTypeGroup();
  AddListGroup();
  AddButton("OK", OkRect, IDOK, true);
  AddTooltip(IDOK, "Принять изменения");
  AddButton("Отмена", CancelRect, IDCANCEL);
  CenterOnScreen();
  Refresh();
  StartIdleTimer(100);
}

void TWin32MainForm::AddTypeGroup() {
  AddControl(WC_BUTTONW, "Тип обновления", BS_GROUPBOX, TypeGroupRect, SettingsTypeGroupId);
  // One group of radio buttons from cmbShare to the list's group; each label comes
  // just before its edit (the edit is the label's focus control).
  AddControl(WC_BUTTONW, "Общая папка", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, InType(8, 19, 90, 14),
             SettingsShareId);
  AddLabel("Полный путь", InType(21, 38, 65, 13), SettingsPathLabelId);
  AddControl(WC_EDITW, FState.Path(), ES_AUTOHSCROLL | WS_TABSTOP, InType(98, 35, 184, 21), SettingsPathId,
             WS_EX_CLIENTEDGE);
  AddControl(WC_BUTTONW, "Удаленное соединение", BS_AUTORADIOBUTTON | WS_TABSTOP, InType(8, 73, 148, 13),
             SettingsRemoteId);
  AddControl(WC_BUTTONW, "Расширенный список", BS_AUTORADIOBUTTON | WS_TABSTOP, InType(8, 118, 140, 13),
             SettingsExPathesId);
  AddLabel("Список путей", InType(20, 137, 68, 13), SettingsExPathesLabelId);
  AddControl(WC_EDITW, FState.ExPathes(), ES_AUTOHSCROLL | WS_TABSTOP, InType(98, 134, 184, 21),
             SettingsExPathesEditId, WS_EX_CLIENTEDGE);
  // A kind other than these three leaves all the radio buttons unchecked; Show then gives the
  // focus to the list.
  SetChecked(SettingsShareId, FState.Kind() == SettingsKindShare);
  SetChecked(SettingsRemoteId, FState.Kind() == SettingsKindRemote);
  SetChecked(SettingsExPathesId, FState.Kind() == SettingsKindPathes);
}

void TWin32MainForm::AddListGroup() {
  // WS_GROUP here ends the group of radio buttons begun at SettingsShareId.
  AddControl(WC_BUTTONW, "Компоненты", BS_GROUPBOX | WS_GROUP, ListGroupRect, SettingsListGroupId);
  // There is no LBS_SORT: an item's index must equal its component's index in FState, since
  // ToggleComponent and DrawItem use it directly. LBS_NOINTEGRALHEIGHT keeps the given height
  // instead of cutting it to whole rows.
  HWND List = AddControl(WC_LISTBOXW, "",
                         LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_VSCROLL |
                             WS_TABSTOP | WS_GROUP,
                         ListRect, SettingsListId, WS_EX_CLIENTEDGE);
  SendMessageW(List, LB_SETITEMHEIGHT, 0, ItemHeight);
  // With LBS_HASSTRINGS the list keeps its own copy of the string, so the temporary wide text may
  // go after each call.
  for (const TSettingsComponent& Component : FState.Components())
    SendMessageW(List, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(Component.Caption).c_str()));
  // The list holds a raw pointer to the form, which must therefore outlive it.
  SetWindowSubclass(List, CheckListProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

void TWin32MainForm::AddTooltip(int AId, const std::string& AText) {
  // The form's window owns the tip, so Windows destroys it together with the form.
  HWND Tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!Tip) return;  // a button without its hint still works
  std::wstring Text = Utf8ToWide(AText);
  TOOLINFOW Info{};
  // The shorter V1 size is accepted by the older common controls as well, which refuse the full
  // structure.
  Info.cbSize = TTTOOLINFOW_V1_SIZE;
  // TTF_IDISHWND makes uId a window handle, here the control's, so the control must already exist.
  // With TTF_SUBCLASS the tip watches that control's mouse messages itself and the form need not
  // relay them.
  Info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  Info.hwnd = Handle();
  Info.uId = reinterpret_cast<UINT_PTR>(Control(AId));
  Info.lpszText = Text.data();
  SendMessageW(Tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Info));
}

void TWin32MainForm::Show() {
  // Without an application object the window is still shown, just not registered as the main one.
  if (TWin32Application* App = Win32Application()) App->SetMainWindow(Handle());
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  int Checked = FState.Kind() == SettingsKindShare    ? SettingsShareId
                : FState.Kind() == SettingsKindRemote ? SettingsRemoteId
                : FState.Kind() == SettingsKindPathes ? SettingsExPathesId
                                                      : SettingsListId;
  SetFocus(Control(Checked));
}

// The flag acts in two places: Refresh keeps OK disabled while it is set, and WindowProc shows the
// wait cursor. Cancel stays available.
void TWin32MainForm::SetOkRunning(bool ARunning) {
  FOkRunning = ARunning;
  Refresh();
}

// Only hides the window; its handle, controls and FState remain until the form is destroyed.
void TWin32MainForm::Close() { ShowWindow(Handle(), SW_HIDE); }

// An index beyond the components is ignored. The list box knows nothing of the marks, so it has to
// be told to repaint.
void TWin32MainForm::ToggleComponent(size_t AIndex) {
  if (AIndex >= FState.Components().size()) return;
  FState.ToggleComponent(AIndex);
  InvalidateRect(Control(SettingsListId), nullptr, TRUE);
  Refresh();
}

bool TWin32MainForm::OnCommand(int AId, int ACode, HWND) {
  switch (AId) {
    case IDOK:
      // Enter and a click reach OK only while it may be pressed.
      if (ACode == BN_CLICKED && ControlEnabled(IDOK) && FHandlers.OnOk) RunGuarded(FHandlers.OnOk);
      return true;
    case IDCANCEL:
      if (ACode == BN_CLICKED) OnCancel();
      return true;
    case SettingsShareId:
    case SettingsRemoteId:
    case SettingsExPathesId:
      // An automatic radio button has already changed its check by the time BN_CLICKED arrives, so
      // Checked gives the new state.
      if (ACode == BN_CLICKED && Checked(AId))
        FState.SetKind(AId == SettingsShareId ? SettingsKindShare
                       : AId == SettingsRemoteId ? SettingsKindRemote
                                                 : SettingsKindPathes);
      Refresh();
      return true;
    case SettingsPathId:
      // Only EN_CHANGE stores the text; the edit's other notifications merely refresh.
      if (ACode == EN_CHANGE) FState.SetPath(ControlText(SettingsPathId));
      Refresh();
      return true;
    case SettingsExPathesEditId:
      if (ACode == EN_CHANGE) FState.SetExPathes(ControlText(SettingsExPathesEditId));
      Refresh();
      return true;
    default:
      return false;
  }
}

// Replaces the base's ending of a modal loop. The handler runs while the window is still visible;
// without a handler the window is just hidden.
void TWin32MainForm::OnCancel() {
  if (FHandlers.OnCancel) RunGuarded(FHandlers.OnCancel);
  Close();
}

// Computes every state afresh from FState and FOkRunning, so it can be called after any event and
// in any order. Each label follows its edit.
void TWin32MainForm::Refresh() {
  EnableControl(SettingsPathId, FState.PathEnabled());
  EnableControl(SettingsPathLabelId, FState.PathEnabled());
  EnableControl(SettingsExPathesEditId, FState.ExPathesEnabled());
  EnableControl(SettingsExPathesLabelId, FState.ExPathesEnabled());
  EnableControl(IDOK, !FOkRunning && FState.OkEnabled());
}

// The anchors: the type group stretches down, the list's group and the list both
// ways, the buttons keep their distance to the right and bottom edges.
void TWin32MainForm::OnResize(int AWidth, int AHeight) {
  // A size of 0 x 0 would give the list's group a width of 201 - 507 = -306.
  if (AWidth == 0 || AHeight == 0) return;  // minimised
  // Differences are taken from the designed size, not the previous one, so repeated resizing adds
  // up no error. A client area of 607 x 256 gives DX 100 and DY 50: OK moves to (432, 232) and the
  // list grows to 286 x 190.
  const int DX = AWidth - DesignWidth, DY = AHeight - DesignHeight;
  auto Stretched = [&](TPixelRect R, bool AX, bool AY) {
    return TPixelRect{R.Left, R.Top, R.Width + (AX ? DX : 0), R.Height + (AY ? DY : 0)};
  };
  auto Shifted = [&](TPixelRect R) { return TPixelRect{R.Left + DX, R.Top + DY, R.Width, R.Height}; };
  MoveControl(SettingsTypeGroupId, Stretched(TypeGroupRect, false, true));
  MoveControl(SettingsListGroupId, Stretched(ListGroupRect, true, true));
  MoveControl(SettingsListId, Stretched(ListRect, true, true));
  MoveControl(IDOK, Shifted(OkRect));
  MoveControl(IDCANCEL, Shifted(CancelRect));
  // The list's group is anchored on all sides: its left edge stays.
  InvalidateRect(Handle(), nullptr, TRUE);
}

LRESULT TWin32MainForm::WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == WM_DRAWITEM && AWParam == SettingsListId) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam));
    return TRUE;
  }
  if (AMessage == WM_MEASUREITEM && AWParam == SettingsListId) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(ALParam)->itemHeight = ItemHeight;
    return TRUE;
  }
  // Child windows pass WM_SETCURSOR to their parent first; TRUE stops them from setting their own
  // cursor, so the wait cursor also covers the controls.
  if (AMessage == WM_SETCURSOR && FOkRunning) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return TWin32Form::WindowProc(AMessage, AWParam, ALParam);
}

// An item: its check box (grey when it cannot be changed), then its caption,
// highlighted when selected.
void TWin32MainForm::DrawItem(const DRAWITEMSTRUCT& AItem) {
  // Windows sends the item -1 to have the focus drawn in an empty list; there is no component to
  // read for it.
  if (AItem.itemID == static_cast<UINT>(-1) || AItem.itemID >= FState.Components().size()) return;
  const TSettingsComponent& Component = FState.Components()[AItem.itemID];
  HDC Context = AItem.hDC;
  // The box is 12 x 12 in a row of 13, which leaves one pixel between the boxes of neighbouring
  // rows.
  RECT Box{AItem.rcItem.left + 1, AItem.rcItem.top, AItem.rcItem.left + 1 + CheckBoxWidth - 1,
           AItem.rcItem.top + CheckBoxWidth - 1};
  // The whole row gets the window colour first; the highlight is then laid only from x = 16, so
  // the check box keeps a plain background.
  FillRect(Context, &AItem.rcItem, GetSysColorBrush(COLOR_WINDOW));
  UINT State = DFCS_BUTTONCHECK | DFCS_FLAT | (Component.Checked ? DFCS_CHECKED : 0) |
               (Component.Enabled ? 0 : DFCS_INACTIVE);
  DrawFrameControl(Context, &Box, DFC_BUTTON, State);
  RECT Text = AItem.rcItem;
  Text.left += CheckBoxWidth + 3;
  const bool Selected = (AItem.itemState & ODS_SELECTED) != 0;
  FillRect(Context, &Text, GetSysColorBrush(Selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetBkMode(Context, TRANSPARENT);
  // Disabled wins over selected: such a caption stays grey even on the highlight.
  SetTextColor(Context, GetSysColor(!Component.Enabled ? COLOR_GRAYTEXT
                                    : Selected         ? COLOR_HIGHLIGHTTEXT
                                                       : COLOR_WINDOWTEXT));
  std::wstring Caption = Utf8ToWide(Component.Caption);
  Text.left += 2;
  // DT_NOPREFIX shows an ampersand in a caption as it is, instead of underlining the next letter.
  DrawTextW(Context, Caption.c_str(), -1, &Text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // DrawFocusRect inverts pixels, so it comes last, over the freshly filled row; a second call on
  // the same pixels would erase it.
  if (AItem.itemState & ODS_FOCUS) DrawFocusRect(Context, &AItem.rcItem);
}
