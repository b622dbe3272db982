// TNErrorDlg: the error list dialog, which shows errors reported by the application
// server and, when they can be ignored, asks whether to ignore them. Class functions
// over the installed user interaction; GUI thread only.
#pragma once

#include "ui/DialogTypes.h"

class TNErrorDlg {
 public:
  // Gives mrYes ("Да"), mrYesToAll ("Да для всех") or mrCancel ("Нет" / "OK").
  static int ShowDlg(const TNErrorDlgData& AError);
  // The same for several errors; an empty list shows nothing and gives 0.
  static int ShowDlg(const TNErrorDlgList& AErrors);
};
