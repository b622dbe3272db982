// The one way the system talks to the user: message boxes now, progress and dialogs
// as they come. Engine and server code reach the user only through this interface;
// the program installs the Qt form when a display is available and the console
// form otherwise, tests install the scripted form. Called on the GUI thread.
#pragma once

#include <memory>
#include <string>

// Button codes of the system message box.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class IUserInteraction {
 public:
  virtual ~IUserInteraction() = default;
  // Shows a modal message box; AFlags are the system message box flags. Gives the
  // code of the button pressed.
  virtual int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) = 0;
};

// The installed form (the console form until another is installed).
IUserInteraction& UserInteraction();
// Installs a form for the rest of the process (or until the next call); nullptr puts
// the console form back.
void InstallUserInteraction(std::shared_ptr<IUserInteraction> AInteraction);

// The application title, the caption of message boxes.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& ATitle);
