/*
 * Builds the fixed-size progress window and forwards the view's calls to it. The constructor makes
 * the picture, the status line and the bar under fixed identifiers, and later calls find them
 * again by these. The window starts hidden; Show displays it, and Repaint draws it before
 * returning, so progress is seen even while the thread handles no messages.
 */
#include "ui/win32/Win32ProgForm.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr DWORD ProgStyle = WS_POPUP | WS_CAPTION | WS_DLGFRAME;
constexpr DWORD ProgExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

// The program's own icon when it has one, else the system's application icon.
HICON ProgramIcon() {
  // LoadIconW gives shared icons, so nothing here has to destroy them.
  HICON Icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  return Icon ? Icon : LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

TWin32ProgressWindow::TWin32ProgressWindow()
    : TWin32Form("Подготовка к запуску NERIM2", ProgStyle, ProgExStyle, 490, 58, NamedFont(L"MS Sans Serif", 14)) {
  HWND Image = AddControl(WC_STATICW, "", SS_ICON | SS_CENTERIMAGE, {10, 10, 40, 40}, ProgImageId);
  SendMessageW(Image, STM_SETICON, reinterpret_cast<WPARAM>(ProgramIcon()), 0);
  AddLabel("Очищение кешированных данных...", {60, 6, 424, 20}, ProgStatusLabelId,
                 SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS);
  HWND Bar = AddControl(PROGRESS_CLASSW, "", 0, {59, 34, 425, 16}, ProgBarId);
  SendMessageW(Bar, PBM_SETRANGE32, 0, 100);
  SendMessageW(Bar, PBM_SETSTEP, 1, 0);
  CenterOnScreen();
}

void TWin32ProgressWindow::SetProgress(int APosition, int AMax) {
  const int Max = std::max(AMax, 0);
  HWND Bar = Control(ProgBarId);
  // The upper limit is at least 1: with AMax 0 the range becomes 0..1 and position 0 draws an
  // empty bar. A position of 150 with AMax 100 is drawn as 100.
  SendMessageW(Bar, PBM_SETRANGE32, 0, std::max(Max, 1));
  SendMessageW(Bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(APosition, 0, Max)), 0);
}

TWin32ProgressView::TWin32ProgressView() : FForm(std::make_unique<TWin32ProgressWindow>()) {}

void TWin32ProgressView::SetCaption(const std::string& ACaption) { FForm->SetCaption(ACaption); }

void TWin32ProgressView::SetStatusText(const std::string& AText) {
  FForm->SetControlText(ProgStatusLabelId, AText);
}

void TWin32ProgressView::SetProgress(int APosition, int AMax) { FForm->SetProgress(APosition, AMax); }

void TWin32ProgressView::Show() {
  // SW_SHOWNA leaves the activation with the window that has it; UpdateWindow paints at once
  // instead of waiting for the message loop.
  ShowWindow(FForm->Handle(), SW_SHOWNA);
  UpdateWindow(FForm->Handle());
}

void TWin32ProgressView::Repaint() {
  RedrawWindow(FForm->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
