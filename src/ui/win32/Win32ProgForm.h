// The progress window of an update run as a native window: a dialog frame without
// system buttons, always on top, centred on the screen, client area 490 x 58, with
// the program's picture, the status line and the bar. TProgForm keeps the state and
// drives it; destroying the view closes the window. GUI thread only.
#pragma once

#include "ui/UserInteraction.h"
#include "ui/win32/Win32Controls.h"

// The controls' identifiers, for the tests and the screenshots.
enum : int { ProgImageId = 101, ProgStatusLabelId = 102, ProgBarId = 103 };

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

  TWin32Form& Form() { return FForm; }

 private:
  TWin32Form FForm;
};
