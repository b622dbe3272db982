// The Qt forms of a run with a display: the QApplication, the Qt application object
// and the Qt user interaction, installed for the life of the object. Without a
// display (no DISPLAY or WAYLAND_DISPLAY, or none that answers) nothing is installed
// and the console forms stay. QT_QPA_PLATFORM chooses the platform when it is set
// ("offscreen" draws without a display, for tests). Qt's warning that the X
// connection broke, on which Qt ends the process, is reported as the display's
// loss (ReportDisplayLost) first. Made once, by the program's entry, before
// anything else.
#pragma once

#include <memory>

class QApplication;

class TQtForms {
 public:
  // AProgram: the program's path (argv[0]). The program's own arguments never
  // reach Qt, so a switch of the client cannot choose Qt's plugins or options.
  explicit TQtForms(const char* AProgram);
  ~TQtForms();
  TQtForms(const TQtForms&) = delete;
  TQtForms& operator=(const TQtForms&) = delete;

  bool Installed() const { return FApplication != nullptr; }

 private:
  int FArgc = 1;
  char* FArgv[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> FApplication;
};
