// The user interaction of a run with a display: message boxes, the message dialog,
// the error list, the status window of background jobs and the progress window of
// updates as Qt windows. Needs a QApplication; GUI thread only.
#pragma once

#include "ui/UserInteraction.h"

class TQtInteraction : public IUserInteraction {
 public:
  int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;
  int ShowMessageDialog(const TMessageDialog& ADialog) override;
  int ShowErrorList(const TNErrorDlgList& AErrors) override;
  IStatusFormPtr CreateStatusForm(int AFlags) override;
  std::unique_ptr<IProgressView> CreateProgressView() override;
  // The Qt form, which becomes the application's main window.
  std::unique_ptr<ISettingsWindow> CreateSettingsWindow(TSettingsWindowState AState,
                                                        TSettingsWindowHandlers AHandlers) override;
  void SetBusyCursor(bool ABusy) override;
};
