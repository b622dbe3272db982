#include "NErrorDlg.h"

#include "ui/UserInteraction.h"

int TNErrorDlg::ShowDlg(const TNErrorDlgData& AError) { return UserInteraction().ShowErrorList({AError}); }

int TNErrorDlg::ShowDlg(const TNErrorDlgList& AErrors) {
  if (AErrors.empty()) return mrNone;
  return UserInteraction().ShowErrorList(AErrors);
}
