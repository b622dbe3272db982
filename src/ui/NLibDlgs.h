// TDlg: questions and notices in the platform's standard message box, with default
// buttons per type and the option to end the current operation with the silent
// abort after the box. Class functions over the installed user interaction; GUI
// thread only.
#pragma once

#include <initializer_list>
#include <string>

#include "ui/DialogTypes.h"

// The message box flags (icon and button group) of a dialog type and button set.
unsigned MessageBoxFlags(TMsgDlgType AType, TMsgDlgButtons AButtons);

// The pattern with each "%s" replaced by the next argument ("%%" gives "%").
std::string FormatText(const std::string& APattern, std::initializer_list<std::string> AArgs);

class TDlg {
 public:
  // An empty button set means Yes and No for a confirmation and OK otherwise. Gives
  // the code of the button pressed (IDYES, IDNO, IDOK, IDCANCEL, ...).
  static int MsgBox(const std::string& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons);
  static int YesNoCancel(const std::string& AMessage);
  // Yes and No (and Cancel when asked). Yes or OK gives true; Cancel ends the
  // operation with the silent abort (EAbort); anything else gives false.
  static bool Confirm(const std::string& AMessage, bool AWithCancel);
  static bool Confirm(const std::string& APattern, std::initializer_list<std::string> AArgs, bool AWithCancel);
  // A notice with OK; in abort mode the silent abort follows the box.
  static void Info(const std::string& AMessage, bool AAbortMode);
  static void Warn(const std::string& AMessage, bool AAbortMode);
  static void Error(const std::string& AMessage, bool AAbortMode);
};
