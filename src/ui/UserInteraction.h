// The one way the system talks to the user: message boxes, the system's message
// dialog, the error list dialog, the status window of background jobs and the
// progress window of updates. Engine and server code reach the user only through
// this interface; the program installs the Qt form when a display is available and
// the console form otherwise, tests install the scripted form. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "ui/DialogTypes.h"
#include "ui/SettingsWindow.h"
#include "ui/StatusForm.h"

// Button codes of the system message box.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The look of a progress window (caption, status line, bar); TProgForm keeps its
// state and drives it. Destroying the view closes the window.
class IProgressView {
 public:
  virtual ~IProgressView() = default;
  virtual void SetCaption(const std::string& ACaption) = 0;
  virtual void SetStatusText(const std::string& AText) = 0;
  virtual void SetProgress(int APosition, int AMax) = 0;
  // Shows the window without making it modal.
  virtual void Show() = 0;
  // Draws the window at once, without waiting for the message loop.
  virtual void Repaint() = 0;
};

class IUserInteraction {
 public:
  virtual ~IUserInteraction() = default;
  // Shows a modal message box; AFlags are the system message box flags. Gives the
  // code of the button pressed.
  virtual int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) = 0;
  // The system's message dialog (TMsgDlg); gives the modal result of the button
  // chosen ("Да" 6, "Нет" 2, "ОK" 1, ...). The default puts the message into
  // MessageBox.
  virtual int ShowMessageDialog(const TMessageDialog& ADialog);
  // The error list dialog (TNErrorDlg) for one or more errors (never none); gives
  // mrYes ("Да"), mrYesToAll ("Да для всех") or mrCancel ("Нет", or "OK" when the
  // errors cannot be ignored). The default puts the messages into MessageBox and
  // answers mrCancel.
  virtual int ShowErrorList(const TNErrorDlgList& AErrors);
  // A new, hidden status window; AFlags of StatusForm.h choose its buttons. The
  // default is the console form on standard error.
  virtual IStatusFormPtr CreateStatusForm(int AFlags);
  // A new, hidden progress window. A form without one gives a view that shows
  // nothing.
  virtual std::unique_ptr<IProgressView> CreateProgressView();
  // A new, hidden settings window with the state and handlers; nullptr where no
  // window can be shown (the default).
  virtual std::unique_ptr<ISettingsWindow> CreateSettingsWindow(TSettingsWindowState AState,
                                                                TSettingsWindowHandlers AHandlers);
  // The wait (hourglass) cursor on or off; nothing where there is no pointer.
  virtual void SetBusyCursor(bool ABusy);
  // Shows in a box captioned ACaption (AFlags: icon and buttons) a text that a
  // program started from a terminal prints there: the help, an error that ends the
  // start-up. False when the text is left to the terminal: the default, and a form
  // that cannot show a box now (no desktop).
  virtual bool ShowProgramText(const std::string& AText, const std::string& ACaption, unsigned AFlags);
};

// Shows the wait cursor for its lifetime.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The installed form (the console form until another is installed).
IUserInteraction& UserInteraction();
// Installs a form for the rest of the process (or until the next call); nullptr puts
// the console form back.
void InstallUserInteraction(std::shared_ptr<IUserInteraction> AInteraction);

// The application title, the caption of message boxes.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& ATitle);

// Message box flags (the values of the system message box): a button group in the
// low four bits, an icon above them.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_BUTTONGROUP = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0
};
// The kind of message that a box's icon flag stands for (mtCustom for none).
TMsgDlgType MessageBoxKind(unsigned AFlags);
// Shows a message box of the installed form captioned with the application title;
// gives the button code. The text and the answer also go to the run log, one line.
int AppMessageBox(const std::string& AText, unsigned AFlags);
// The same box for a text that the caller has just written to the run log itself.
int AppMessageBoxLoggedAlready(const std::string& AText, unsigned AFlags);
