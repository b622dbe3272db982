/*
 * Shows a list of errors in a modal window and, on request, tabs with further text. The list and
 * the two text pages are separate controls that share one rectangle, and ShowPage leaves just one
 * of them visible; FTabPages links a tab's index to its page. Opening or closing the details
 * rebuilds the tabs and goes through SwitchHeight, which keeps one window height per state in
 * FHeights. Layout follows from FOpen and the client size, and measures the rows again because
 * their height depends on the list's width. Execute first lowers the window to fit the list, then
 * runs it until a button gives the result.
 */
#include "ui/UserInteraction.h"
#include "ui/win32/Win32NErrorDlg.h"

#include <algorithm>

#include "platform/WideText.h"

namespace {

constexpr int TitleHeight = 44;
constexpr int ButtonPanelHeight = 35;
constexpr int PagesMargin = 4;
constexpr int ButtonWidth = 90;
constexpr int ButtonHeight = 23;
constexpr int ButtonMargin = 6;
constexpr int LeftMargin = 3;  // the buttons' left margin, which the layout leaves as it is
constexpr int RowIconSize = 24;
constexpr int MinWidth = 400;
constexpr int MinHeight = 240;
constexpr LCID RussianLocale = 1049;

int WindowHeight(HWND AWindow) {
  RECT Rect{};
  GetWindowRect(AWindow, &Rect);
  return Rect.bottom - Rect.top;
}

int WindowWidth(HWND AWindow) {
  RECT Rect{};
  GetWindowRect(AWindow, &Rect);
  return Rect.right - Rect.left;
}

// A page of text: no border, read-only, both scroll bars, no wrapping.
DWORD PageStyle() { return WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL | WS_TABSTOP; }

}  // namespace

TWin32NErrorDlg::TWin32NErrorDlg(const TNErrorDlgContent& AContent)
    : TWin32Form(ApplicationTitle(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME,
                 WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, 600, 300, IconTitleFont()),
      FContent(AContent) {
  const SIZE Screen = ScreenSize();
  // A third of the screen each way, but not below the minimum: 640 x 360 on a screen of 1920 x
  // 1080.
  SetWindowPos(Handle(), nullptr, 0, 0, std::max(MinWidth, static_cast<int>(Screen.cx) / 3),
               std::max(MinHeight, static_cast<int>(Screen.cy) / 3), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CreateControls();
  Layout();
  CenterOnScreen();
  CloseDetails();
  // Set after CloseDetails, whose SwitchHeight has just stored the current height in the closed
  // slot. The 0 is replaced by the real height when the details are first opened; the open slot
  // makes that first opening take a third of the screen.
  FHeights[0] = 0;
  FHeights[1] = static_cast<int>(Screen.cy) / 3;
}

void TWin32NErrorDlg::CreateControls() {
  HWND Icon = AddControl(WC_STATICW, "", SS_ICON | SS_CENTERIMAGE, {0, 4, 40, 36}, IdIcon);
  SendMessageW(Icon, STM_SETICON,
               reinterpret_cast<WPARAM>(LoadIconW(nullptr, FContent.CanIgnore ? IDI_QUESTION : IDI_ERROR)), 0);
  AddLabel(FContent.Title(), {52, 0, 100, TitleHeight - 2}, IdTitle, SS_LEFT | SS_CENTERIMAGE);
  AddControl(WC_STATICW, "", SS_ETCHEDHORZ, {0, TitleHeight - 2, 100, 2}, IdBevel);
  // The pages lie over the tab control, and WS_CLIPSIBLINGS keeps it from painting across them.
  AddControl(WC_TABCONTROLW, "", TCS_MULTILINE | WS_CLIPSIBLINGS, {0, 0, 100, 100}, IdPages);
  const TPixelRect Pages = PagesRect();
  // There is no LBS_SORT, so an item's index in the list is its index in FContent.Rows; DrawRow
  // and MeasureRows rely on that.
  AddControl(WC_LISTBOXW, "",
             LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP,
             Pages, IdRows);
  for (const TNErrorDlgRow& Row : FContent.Rows)
    SendMessageW(Control(IdRows), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToWide(Row.Text).c_str()));
  AddMemo(FContent.AltMsg, Pages, IdAltMsg, PageStyle());
  AddMemo(FContent.Response, Pages, IdResponse, PageStyle());
  AddButton("<<", {0, 0, 59, ButtonHeight}, IdDetails);
  AddButton("Да", {0, 0, ButtonWidth, ButtonHeight}, IdYes);
  AddButton("Да для всех", {0, 0, ButtonWidth, ButtonHeight}, IdYesToAll);
  AddButton(FContent.CancelText(), {0, 0, ButtonWidth, ButtonHeight}, IdCancel);
  ShowControl(IdYes, FContent.ShowYes());
  ShowControl(IdYesToAll, FContent.ShowYesToAll());
  // Enter confirms only where "Да" is offered; otherwise it falls to the cancel button.
  SetDefaultButton(FContent.ShowYes() ? IdYes : IdCancel);
  SetCancelResult(mrCancel);
}

// The area between the title and the button panel. A client height of 300 gives 300 - 44 - 4 - 35
// = 217, from 48 down to 265, where the buttons' panel begins.
TPixelRect TWin32NErrorDlg::PagesRect() const {
  return {PagesMargin, TitleHeight + PagesMargin, ClientWidth() - 2 * PagesMargin,
          std::max(0, ClientHeight() - TitleHeight - PagesMargin - ButtonPanelHeight)};
}

void TWin32NErrorDlg::Layout() {
  const int Width = ClientWidth();
  MoveControl(IdTitle, {40 + 12, 0, std::max(0, Width - 52 - 4), TitleHeight - 2});
  MoveControl(IdBevel, {0, TitleHeight - 2, Width, 2});
  const TPixelRect Pages = PagesRect();
  MoveControl(IdPages, Pages);
  // The page inside the tab control's display area, or the whole of it without tabs.
  TPixelRect Page = Pages;
  if (FOpen) {
    RECT Display{Pages.Left, Pages.Top, Pages.Left + Pages.Width, Pages.Top + Pages.Height};
    // With FALSE the message turns the control's outer rectangle into the area below its tabs. The
    // tabs must already be inserted, as their number of rows decides how much is cut off.
    SendMessageW(Control(IdPages), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&Display));
    Page = {Display.left, Display.top, Display.right - Display.left, Display.bottom - Display.top};
  }
  // All three pages are moved, hidden ones too, so changing the tab needs no new layout.
  for (int Id : {IdRows, IdAltMsg, IdResponse}) MoveControl(Id, Page);
  // Has to follow the move, since RowHeight reads the list's new width.
  MeasureRows();
  LayoutButtons();
}

void TWin32NErrorDlg::LayoutButtons() {
  const int Top = ClientHeight() - ButtonPanelHeight + ButtonMargin;
  MoveControl(IdDetails, {LeftMargin, Top, 59, ButtonHeight});
  int Right = ClientWidth();
  // Placed from the right edge leftwards, and a hidden button leaves no hole. At a client width of
  // 600 the cancel button starts at 600 - 96 = 504, and the next one shown at 504 - 3 - 96 = 405.
  for (int Id : {IdCancel, IdYesToAll, IdYes}) {
    if (!ControlShown(Id)) continue;
    Right -= ButtonMargin + ButtonWidth;
    MoveControl(Id, {Right, Top, ButtonWidth, ButtonHeight});
    Right -= LeftMargin;
  }
}

void TWin32NErrorDlg::ShowPage(int AId) {
  FPage = AId;
  for (int Id : {IdRows, IdAltMsg, IdResponse}) ShowControl(Id, Id == AId);
  // Raised above the tab control, which covers the same area and would otherwise hide the page.
  SetWindowPos(Control(AId), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Also run by the constructor to bring the window into its first state, when the details are
// closed already; SwitchHeight then stores and sets the same height.
void TWin32NErrorDlg::CloseDetails() {
  SendMessageW(Control(IdPages), TCM_DELETEALLITEMS, 0, 0);
  FTabPages.clear();
  ShowControl(IdPages, false);
  SetControlText(IdDetails, "<<");
  SwitchHeight(false);
  ShowPage(IdRows);
}

void TWin32NErrorDlg::OpenDetails() {
  const TNErrorDlgTabs Tabs = ErrorDlgOpenTabs(FContent);
  HWND Pages = Control(IdPages);
  SendMessageW(Pages, TCM_DELETEALLITEMS, 0, 0);
  FTabPages.clear();
  auto AddTab = [&](const char* AText, int APage) {
    std::wstring Text = Utf8ToWide(AText);
    TCITEMW Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text.data();
    // The count before the push is the new tab's index, so FTabPages[i] stays the page of tab i
    // even when a tab is left out.
    SendMessageW(Pages, TCM_INSERTITEMW, FTabPages.size(), reinterpret_cast<LPARAM>(&Item));
    FTabPages.push_back(APage);
  };
  AddTab("Ошибка", IdRows);
  if (Tabs.Details) AddTab("Подробно", IdAltMsg);
  if (Tabs.Response) AddTab("Ответ сервера", IdResponse);
  // "Подробно" is added second, hence index 1 when it exists. TCM_SETCURSEL sends no
  // TCN_SELCHANGE, so ShowPage is called below by hand.
  SendMessageW(Pages, TCM_SETCURSEL, Tabs.Details ? 1 : 0, 0);
  ShowControl(IdPages, true);
  SetControlText(IdDetails, ">>");
  // Comes after the tabs are in place, because its Layout asks the tab control for the area they
  // leave.
  SwitchHeight(true);
  ShowPage(Tabs.Details ? IdAltMsg : IdRows);
  SetFocus(Control(FPage));
}

void TWin32NErrorDlg::ToggleDetails() {
  if (FOpen)
    CloseDetails();
  else
    OpenDetails();
}

std::vector<std::string> TWin32NErrorDlg::TabTexts() const {
  std::vector<std::string> Texts;
  if (!FOpen) return Texts;
  for (size_t I = 0; I < FTabPages.size(); ++I) {
    wchar_t Text[64] = L"";
    TCITEMW Item{};
    Item.mask = TCIF_TEXT;
    Item.pszText = Text;
    Item.cchTextMax = 64;
    SendMessageW(Control(IdPages), TCM_GETITEMW, I, reinterpret_cast<LPARAM>(&Item));
    Texts.push_back(WideToUtf8(Text));
  }
  return Texts;
}

void TWin32NErrorDlg::SwitchHeight(bool AOpen) {
  // FOpen still names the state being left here, so a height the user has dragged is kept for the
  // next time. If the closed window is 250 high and the open slot holds 360, opening stores 250
  // and takes 360, and closing brings 250 back.
  FHeights[FOpen ? 1 : 0] = WindowHeight(Handle());
  FOpen = AOpen;
  if (const int Height = FHeights[AOpen ? 1 : 0]; Height > 0)
    SetWindowPos(Handle(), nullptr, 0, 0, WindowWidth(Handle()), Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterVertically();
  Layout();
}

// The width is that of the list less the icon, its gap and a scroll bar, which is set aside
// whether it shows or not. A text 16 high gives 24 + 6 = 30, as the icon is higher; one 48 high
// gives 54. The 6 are the 3 pixels that DrawRow leaves above and below.
int TWin32NErrorDlg::RowHeight(int AIndex) const {
  const int Width = std::max(50, ControlRect(IdRows).Width - RowIconSize - 8 - GetSystemMetrics(SM_CXVSCROLL));
  const SIZE Text = MeasureText(Font(), Utf8ToWide(FContent.Rows[static_cast<size_t>(AIndex)].Text), Width);
  return std::max(RowIconSize, static_cast<int>(Text.cy)) + 6;
}

// A variable-height list asks for an item's height only when the item is added, so the heights are
// set again after each layout. Setting them does not repaint, hence the InvalidateRect.
void TWin32NErrorDlg::MeasureRows() {
  for (size_t I = 0; I < FContent.Rows.size(); ++I)
    SendMessageW(Control(IdRows), LB_SETITEMHEIGHT, I, RowHeight(static_cast<int>(I)));
  InvalidateRect(Control(IdRows), nullptr, TRUE);
}

void TWin32NErrorDlg::FitList() {
  // The list only ever gets lower here.
  int Rows = 0;
  for (size_t I = 0; I < FContent.Rows.size(); ++I) Rows += RowHeight(static_cast<int>(I));
  // Room for at least three lines of text is kept, even for a single short error.
  const int Wanted = std::max(Rows + 6, 3 * static_cast<int>(MeasureText(Font(), L"W").cy));
  const int Excess = ControlRect(IdRows).Height - Wanted;
  if (Excess <= 0) return;
  // The window gives up what the list has too much. Rows of 200 need 206; in a list 300 high 94
  // are spare, and a window of 400 becomes 306. MinHeight still holds.
  const int Height = std::max(MinHeight, WindowHeight(Handle()) - Excess);
  SetWindowPos(Handle(), nullptr, 0, 0, WindowWidth(Handle()), Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32NErrorDlg::DrawRow(const DRAWITEMSTRUCT& AItem) const {
  // An item of -1 is how an empty list box asks for its focus to be drawn; there is no row to read
  // for it.
  if (AItem.itemID == static_cast<UINT>(-1) || AItem.itemID >= FContent.Rows.size()) return;
  const TNErrorDlgRow& Row = FContent.Rows[AItem.itemID];
  const bool Selected = (AItem.itemState & ODS_SELECTED) != 0;
  FillRect(AItem.hDC, &AItem.rcItem, GetSysColorBrush(Selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  DrawIconEx(AItem.hDC, AItem.rcItem.left + 3, AItem.rcItem.top + 3,
             LoadIconW(nullptr, (Row.Flags & 1) ? IDI_WARNING : IDI_ERROR), RowIconSize, RowIconSize, 0, nullptr,
             DI_NORMAL);
  RECT Text = AItem.rcItem;
  Text.left += RowIconSize + 8;
  Text.top += 3;
  SetBkMode(AItem.hDC, TRANSPARENT);
  SetTextColor(AItem.hDC, GetSysColor(Selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  HGDIOBJ Old = SelectObject(AItem.hDC, Font());
  // DT_NOPREFIX shows an ampersand in the error text as it is instead of underlining the next
  // character.
  DrawTextW(AItem.hDC, Utf8ToWide(Row.Text).c_str(), -1, &Text, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  // The device context belongs to the list box, so its own font goes back before it is returned.
  SelectObject(AItem.hDC, Old);
  if (AItem.itemState & ODS_FOCUS) DrawFocusRect(AItem.hDC, &AItem.rcItem);
}

void TWin32NErrorDlg::CopyInfo() { CopyTextToClipboard(Handle(), ErrorDlgCopyText(FContent), RussianLocale); }

int TWin32NErrorDlg::Execute() {
  FitList();
  // FitList keeps the top edge where it was, so a lowered window has to be centred again.
  CenterVertically();
  return ShowModal();
}

bool TWin32NErrorDlg::OnCommand(int AId, int ACode, HWND) {
  // BN_CLICKED is 0, so this also turns away the selection and focus notifications of the list and
  // the text pages.
  if (ACode != BN_CLICKED) return false;
  switch (AId) {
    case IdDetails: ToggleDetails(); return true;
    case IdYes: EndModal(mrYes); return true;
    case IdYesToAll: EndModal(mrYesToAll); return true;
    case IdCancel: EndModal(mrCancel); return true;
    default: return false;
  }
}

bool TWin32NErrorDlg::OnShortcut(WPARAM AKey, bool ACtrl) {
  if (!ACtrl) return false;
  if (AKey == 'C' || AKey == VK_INSERT) {
    CopyInfo();
    return true;
  }
  HWND Focus = GetFocus();
  // Selects the whole text of the page that has the focus; with the focus elsewhere the key is
  // left alone.
  if (AKey == 'A' && (Focus == Control(IdAltMsg) || Focus == Control(IdResponse))) {
    SendMessageW(Focus, EM_SETSEL, 0, -1);
    return true;
  }
  return false;
}

void TWin32NErrorDlg::OnResize(int, int) { Layout(); }

// Windows applies these limits to sizes set by code as well, so a remembered height below 240
// still gives 240.
void TWin32NErrorDlg::OnMinMaxInfo(MINMAXINFO& AInfo) {
  AInfo.ptMinTrackSize.x = MinWidth;
  AInfo.ptMinTrackSize.y = MinHeight;
}

LRESULT TWin32NErrorDlg::WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
    case WM_MEASUREITEM: {
      auto* Item = reinterpret_cast<MEASUREITEMSTRUCT*>(ALParam);
      if (Item->CtlID != IdRows) break;
      Item->itemHeight = static_cast<UINT>(RowIconSize + 6);  // measured again once placed
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(ALParam);
      if (Item->CtlID != IdRows) break;
      DrawRow(*Item);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* Header = reinterpret_cast<const NMHDR*>(ALParam);
      if (Header->idFrom != IdPages || Header->code != static_cast<UINT>(TCN_SELCHANGE)) break;
      const LRESULT Tab = SendMessageW(Control(IdPages), TCM_GETCURSEL, 0, 0);
      // TCM_GETCURSEL gives -1 when no tab is selected, which must not be used as an index.
      if (Tab >= 0 && static_cast<size_t>(Tab) < FTabPages.size()) ShowPage(FTabPages[static_cast<size_t>(Tab)]);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // The pages keep the colour of text that one reads.
      if (reinterpret_cast<HWND>(ALParam) == Control(IdAltMsg) || reinterpret_cast<HWND>(ALParam) == Control(IdResponse)) {
        SetBkColor(reinterpret_cast<HDC>(AWParam), GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    default: break;
  }
  return TWin32Form::WindowProc(AMessage, AWParam, ALParam);
}
