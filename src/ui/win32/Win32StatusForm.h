// The status window of a background server job as a native window (client area
// 471 x 141, caption "Статус", Tahoma 8 pt): the caption and info lines (the info
// wrapped, centred vertically, cut with an ellipsis), the bar (a position or the
// marquee), "Скрыть" and "Отмена". ShowModal disables the thread's other windows
// and waits in the application's event handling; setModal takes the thread's other
// visible top-level windows over without a nested loop: their window procedure is
// replaced by one that refuses clicks (the status window flashes and the system
// beeps) and keeps their frames from reacting. The form owns its window;
// destroying it gives the other windows back and closes the window. GUI thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/StatusForm.h"
#include "ui/win32/Win32Controls.h"

// The controls' identifiers (the buttons give the modal results 1 and 2).
enum : int {
  StatusCaptionId = 301,
  StatusInfoId = 302,
  StatusBarId = 303,
  StatusHideId = 304,
  StatusCancelId = 305,
};

// The window: it reports what its buttons, Escape and the close box ask for through
// OnResult; the form decides.
class TWin32StatusWindow : public TWin32Form {
 public:
  // Hidden; AFlags choose the buttons shown.
  explicit TWin32StatusWindow(int AFlags);

  // The info text: word-wrapped, centred vertically, an ellipsis where it is cut.
  void SetInfo(const std::string& AInfo);
  // The marquee without a position; a position is kept within 0..max, and an
  // empty range shows an empty bar.
  void ShowBar(bool AProgressMode, int APosition, int AMax);

  std::function<void(int AResult, bool ACloseBox)> OnResult;

 protected:
  bool OnCommand(int AId, int ACode, HWND AControl) override;
  // Escape is "Отмена", and nothing when that button is not shown.
  bool OnShortcut(WPARAM AKey, bool ACtrl) override;
  // The close box.
  void OnCancel() override;
  LRESULT WindowProc(UINT AMessage, WPARAM AWParam, LPARAM ALParam) override;

 private:
  void DrawInfo(const DRAWITEMSTRUCT& AItem);

  std::string FInfo;
};

class TWin32StatusForm : public TStatusFormBase {
 public:
  // Hidden; AFlags (sfCancelButton, sfHideButton) choose the buttons shown.
  explicit TWin32StatusForm(int AFlags);
  ~TWin32StatusForm() override;
  TWin32StatusForm(const TWin32StatusForm&) = delete;
  TWin32StatusForm& operator=(const TWin32StatusForm&) = delete;

  void SetCaption(const std::string& AValue) override;
  void SetInfo(const std::string& AValue) override;
  void SetProgressMode(bool AValue) override;
  void SetMax(int AValue) override;
  void SetPosition(int AValue) override;
  int ShowModal() override;
  void Show() override;
  void Hide() override;
  void Close() override;
  void setModal() override;
  void unsetModal() override;

  // The window, for the tests.
  TWin32Form& Window();
  // The windows that setModal has taken over (FWindowList).
  const std::vector<HWND>& WindowList() const { return FWindowList; }

 private:
  // A button, Escape or the close box asked for a modal result.
  void WindowResult(int AResult, bool ACloseBox);
  void ShowBar();
  void ShowWindowNow();
  void ReleaseWindows();

  std::unique_ptr<TWin32StatusWindow> FWindow;
  std::vector<HWND> FWindowList;
};

// How many status windows in their own modal state have taken the window over (0:
// none, the window has its own procedure).
int TakeOverCount(HWND AWindow);
