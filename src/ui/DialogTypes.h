// The values that pass between the system and its dialogs: message dialog types and
// buttons, modal results, and the content of the error list dialog. Plain values;
// any thread may build them, the dialogs themselves run on the GUI thread.
#pragma once

#include <string>
#include <vector>

// Modal results of windows and dialogs.
enum : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of a message dialog, a set of bits in the platform's order.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbClose = 1u << 11
};
using TMsgDlgButtons = unsigned;

// One message dialog: its type, message, details (may be empty) and answer buttons.
struct TMessageDialog {
  TMsgDlgType Type = TMsgDlgType::mtInformation;
  std::string Message;
  std::string Info;
  TMsgDlgButtons Buttons = 0;
};

// One error of the error list dialog: the server's error document (empty when the
// error came without one), the message, the alternative message, whether the error
// may be ignored and whether ignoring by code ("Да для всех") is offered.
struct TNErrorDlgData {
  std::string ResponseData;
  std::string Message;
  std::string ExInfo;
  bool CanIgnore = false;
  bool CanIgnoreAll = false;
};
using TNErrorDlgList = std::vector<TNErrorDlgData>;
