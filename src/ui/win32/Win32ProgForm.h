// The progress window of an update run as a native window: a dialog frame without
// system buttons, always on top, centred on the screen, client area 490 x 58, with
// the program's picture, the status line and the bar. TProgForm keeps the state and
// drives it through the view; destroying the view closes the window. GUI thread
// only.
#pragma once

#include <memory>

#include "ui/UserInteraction.h"
#include "ui/win32/Win32Controls.h"

// The controls' identifiers, for the tests and the screenshots.
enum : int { ProgImageId = 101, ProgStatusLabelId = 102, ProgBarId = 103 };

// The window, hidden, with the design caption and status text.
class TWin32ProgressWindow : public TWin32Form {
 public:
  TWin32ProgressWindow();
  // A position is kept within 0..max; an empty range shows an empty bar.
  void SetProgress(int APosition, int AMax);
};

class TWin32ProgressView : public IProgressView {
 public:
  // Hidden.
  TWin32ProgressView();

  void SetCaption(const std::string& ACaption) override;
  void SetStatusText(const std::string& AText) override;
  void SetProgress(int APosition, int AMax) override;
  void Show() override;
  // Draws the window now, without the user's input.
  void Repaint() override;

  TWin32ProgressWindow& Form() { return *FForm; }

 private:
  std::unique_ptr<TWin32ProgressWindow> FForm;
};
