// The user interaction of a run with a display: message boxes, the message dialog
// and the error list as Qt windows. The status and progress windows are still the
// console's. Needs a QApplication; GUI thread only.
#pragma once

#include "ui/UserInteraction.h"

class TQtInteraction : public IUserInteraction {
 public:
  int MessageBox(const std::string& AText, const std::string& ACaption, unsigned AFlags) override;
  int ShowMessageDialog(const TMessageDialog& ADialog) override;
  int ShowErrorList(const TNErrorDlgList& AErrors) override;
  // The Qt form, which becomes the application's main window.
  std::unique_ptr<ISettingsWindow> CreateSettingsWindow(TSettingsWindowState AState,
                                                        TSettingsWindowHandlers AHandlers) override;
  void SetBusyCursor(bool ABusy) override;
  bool HasDisplay() const override { return true; }
};
