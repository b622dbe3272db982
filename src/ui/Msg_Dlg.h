// TMsgDlg: the system's own message dialog (Russian button texts, an optional
// details panel). Class functions over the installed user interaction, which draws
// the dialog; each call shows one dialog modally and gives its modal result. GUI
// thread only.
#pragma once

#include <string>

#include "ui/DialogTypes.h"

class TMsgDlg {
 public:
  static int ShowDlg(TMsgDlgType AType, const std::string& AMessage, const std::string& AInfo, TMsgDlgButtons AButtons);
  static int ShowConfirmation(const std::string& AMessage, TMsgDlgButtons AButtons);
  static int ShowInformation(const std::string& AMessage, TMsgDlgButtons AButtons);
  // With details and no buttons: the dialog opens in its details mode.
  static int ShowInformation(const std::string& AMessage, const std::string& AInfo);
  static int ShowWarning(const std::string& AMessage, TMsgDlgButtons AButtons);
};
