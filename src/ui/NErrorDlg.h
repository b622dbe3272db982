// TNErrorDlg: the error list dialog, which shows errors reported by the application
// server and, when they can be ignored, asks whether to ignore them. What the dialog
// shows (its title and buttons, the rows, the details and the server's documents,
// which tabs open, what Ctrl+C copies) is decided here, without a toolkit, so that
// every form draws the same dialog; the installed user interaction draws it. Class
// functions; GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/DialogTypes.h"

// One row of the list: its text and flags; bit 0 picks the icon of an error that
// can be ignored.
struct TNErrorDlgRow {
  std::string Text;
  int Flags = 0;
};

struct TNErrorDlgContent {
  bool CanIgnore = true;
  bool CanIgnoreAll = false;
  std::vector<TNErrorDlgRow> Rows;
  std::string AltMsg;    // the "Подробно" page
  std::string Response;  // the "Ответ сервера" page: the server's error documents

  // "Ошибки при выполнении операции." and, when the errors can be ignored,
  // " Игнорировать?"; the question icon then, else the error icon.
  std::string Title() const;
  // "Да" (6) and "Да для всех" (14) are shown only when the errors can be ignored
  // (the second only when ignoring by code is offered); the cancel button (2) reads
  // "Нет", or "OK" and is the default when nothing can be ignored.
  bool ShowYes() const { return CanIgnore; }
  bool ShowYesToAll() const { return CanIgnore && CanIgnoreAll; }
  std::string CancelText() const { return CanIgnore ? "Нет" : "OK"; }
};

// The dialog of one error (ENError or a server error object); for a list of one
// the same. A response that is no XML document is shown as it is.
TNErrorDlgContent PrepareErrorDlg(const TNErrorDlgData& AError);
// The dialog of several errors: ignorable only while every one is, by code as soon
// as one offers it; rows, details and documents one error after the other.
TNErrorDlgContent PrepareErrorDlg(const TNErrorDlgList& AErrors);

// The tabs beside "Ошибка" once the details are open: "Подробно" when there are
// details, "Ответ сервера" when the environment variable "developer" is "1" and
// there are documents.
struct TNErrorDlgTabs {
  bool Details = false;
  bool Response = false;
};
TNErrorDlgTabs ErrorDlgOpenTabs(const TNErrorDlgContent& AContent);

// What Ctrl+C copies: the row texts joined by CR CR (empty ones left out), then CR
// CR and the details.
std::string ErrorDlgCopyText(const TNErrorDlgContent& AContent);

class TNErrorDlg {
 public:
  // Gives mrYes ("Да"), mrYesToAll ("Да для всех") or mrCancel ("Нет" / "OK").
  static int ShowDlg(const TNErrorDlgData& AError);
  // The same for several errors; an empty list shows nothing and gives 0.
  static int ShowDlg(const TNErrorDlgList& AErrors);
};
