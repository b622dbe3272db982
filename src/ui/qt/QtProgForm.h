// The progress window of an update run drawn with Qt Widgets: a small always-on-top
// window without system buttons, centred on the screen, with the program's picture,
// the status line and the bar. TProgForm keeps the state and drives it; destroying
// the view closes the window. GUI thread only; needs a QApplication.
#pragma once

#include <memory>

#include "ui/UserInteraction.h"

class QWidget;
class TQtProgressWindow;

class TQtProgressView : public IProgressView {
 public:
  // Hidden.
  TQtProgressView();
  ~TQtProgressView() override;
  TQtProgressView(const TQtProgressView&) = delete;
  TQtProgressView& operator=(const TQtProgressView&) = delete;

  void SetCaption(const std::string& ACaption) override;
  void SetStatusText(const std::string& AText) override;
  void SetProgress(int APosition, int AMax) override;
  void Show() override;
  // Repaints the window and lets the window system draw it, without the user's
  // input and the program's queued procedures.
  void Repaint() override;

  // The window, for the screenshots and the tests.
  QWidget* Window() const;

 private:
  std::unique_ptr<TQtProgressWindow> FWindow;
};
