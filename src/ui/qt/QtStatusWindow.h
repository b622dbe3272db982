// The window of the status form drawn with Qt Widgets: the caption and info lines
// (the info wrapped, centred vertically, cut with an ellipsis), the bar, the buttons
// "Скрыть" and "Отмена", and the flash of its caption. It reports what its buttons,
// Esc and the close box ask for through OnResult; the form decides. GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

#include "ui/DialogTypes.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TQtStatusWindow : public QDialog {
 public:
  explicit TQtStatusWindow(int AFlags);

  // Flashes the caption four times, raises the window and activates it.
  void Flash();

  std::function<void(int AResult, bool ACloseBox)> OnResult;
  QLabel* labCaption = nullptr;
  QLabel* labInfo = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* btnBackground = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  // The close box.
  void reject() override { OnResult(mrCancel, true); }
  // Esc is "Отмена" and does nothing when that button is not shown.
  void keyPressEvent(QKeyEvent* AEvent) override;

 private:
  QWidget* InfoPanel();
  QWidget* ButtonPanel(int AFlags);
  void FlashStep();

  QTimer FFlashTimer;
  int FFlashLeft = 0;
};
