// TMsgDlg: the system's own message dialog (Russian button texts, an optional
// details panel). What the dialog shows (the prepared message, its mode, its answer
// buttons, what Ctrl+C copies, the texts of an exception) is decided here, without
// a toolkit, so that every form draws the same dialog; the installed user
// interaction draws it. Each call shows one dialog modally and gives its modal
// result. GUI thread only.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "ui/DialogTypes.h"

// One answer button as the dialog's row shows it.
struct TMsgDlgButtonInfo {
  TMsgDlgBtn Button;
  std::string Text;  // empty for Help, which has none
  int ModalResult;   // mrNone for Help
  bool Default;      // "Да" and "ОK"
  bool Cancel;       // "Отмена" takes the Esc key
};

// What a message dialog shows.
struct TMsgDlgContent {
  // Trimmed; "Ошибка" for an empty error; a full stop added unless it ends with
  // ".", "!" or "?". Another empty message stays empty.
  std::string Message;
  std::string Info;
  // Details mode (an error, or details without buttons): a resizable window with
  // "OK" (modal result 1, default) and the details button beside the message.
  // Answer mode otherwise: the row of answer buttons, hidden when there is none.
  bool DetailsMode = false;
  // The answer buttons in the platform's order (answer mode only).
  std::vector<TMsgDlgButtonInfo> Buttons;
  // Whether the details can be opened (">>").
  bool HasInfo = false;
};

TMsgDlgContent PrepareMsgDlg(const TMessageDialog& ADialog);
// What Ctrl+C copies: the message, CR LF and the details, trimmed.
std::string MsgDlgCopyText(const TMsgDlgContent& AContent);
// The error dialog of an exception: the message and details of an ENError, or of
// the error document that a COM error's message holds; else the exception's
// message. Line feeds without a carriage return become CR LF.
TMessageDialog ExceptionMsgDlg(const std::exception& AError);

class TMsgDlg {
 public:
  static int ShowDlg(TMsgDlgType AType, const std::string& AMessage, const std::string& AInfo, TMsgDlgButtons AButtons);
  // The error dialog of ExceptionMsgDlg, in details mode.
  static int ShowException(const std::exception& AError);
  static int ShowConfirmation(const std::string& AMessage, TMsgDlgButtons AButtons);
  static int ShowInformation(const std::string& AMessage, TMsgDlgButtons AButtons);
  // With details and no buttons: the dialog opens in its details mode.
  static int ShowInformation(const std::string& AMessage, const std::string& AInfo);
  static int ShowWarning(const std::string& AMessage, TMsgDlgButtons AButtons);

 private:
  // Shows the dialog, then logs what it showed and the answer.
  static int Show(const TMessageDialog& ADialog);
};
