// The status window of a background server job drawn with Qt Widgets: the caption
// and info lines, the bar (a position or the busy animation) and the buttons
// "Скрыть" and "Отмена". ShowModal shows it application-modal and waits in the
// application's event handling; setModal blocks the program's other windows without
// a nested loop: a click on one of them is swallowed and this window's caption
// flashes. The form owns its window; destroying it closes the window and gives the
// other windows back. GUI thread only; needs a QApplication.
#pragma once

#include <QPointer>

#include <memory>
#include <vector>

#include "ui/StatusForm.h"

class QWidget;
class QWindow;
class TQtStatusWindow;

class TQtStatusForm : public TStatusFormBase {
 public:
  // Hidden; AFlags (sfCancelButton, sfHideButton) choose the buttons shown.
  explicit TQtStatusForm(int AFlags);
  ~TQtStatusForm() override;
  TQtStatusForm(const TQtStatusForm&) = delete;
  TQtStatusForm& operator=(const TQtStatusForm&) = delete;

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

  // The window, for the screenshots and the tests.
  QWidget* Window() const;

 private:
  // A button, Esc or the close box asked for a modal result.
  void WindowResult(int AResult, bool ACloseBox);
  void ShowBar();
  void ShowWindow();
  // Gives back the windows that setModal took over and clears the list.
  void ReleaseWindows();

  std::unique_ptr<TQtStatusWindow> FWindow;
  // The windows that setModal took over (FWindowList); a window destroyed since then
  // is a null pointer here.
  std::vector<QPointer<QWindow>> FWindowList;
};
