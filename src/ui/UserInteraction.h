// The one way the system talks to the user: message boxes now, progress and dialogs
// as they come. Engine and server code reach the user only through this interface;
// the program installs the Qt form when a display is available and the console
// form otherwise, tests install the scripted form. Called on the GUI thread.
#pragma once

#include <memory>
#include <string>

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
  // A new, hidden progress window. A form without one gives a view that shows
  // nothing.
  virtual std::unique_ptr<IProgressView> CreateProgressView();
  // The wait (hourglass) cursor on or off; nothing where there is no pointer.
  virtual void SetBusyCursor(bool ABusy);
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
