// The update settings window drawn with Qt Widgets, in the designed layout: the
// group "Тип обновления" with its three radio buttons and two edits, the group
// "Компоненты" with the check list, and OK and "Отмена". What is usable and when OK
// may be pressed comes from TSettingsWindowState, which every change of a control
// updates; what OK and Cancel do is the caller's (the handlers). GUI thread only.
#pragma once

#include <QDialog>

#include "ui/SettingsWindow.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class TQtMainForm : public QDialog, public ISettingsWindow {
 public:
  explicit TQtMainForm(TSettingsWindowState AState, TSettingsWindowHandlers AHandlers = {},
                       QWidget* AParent = nullptr);

  const TSettingsWindowState& State() const override { return FState; }
  void Show() override;
  void SetOkRunning(bool ARunning) override;
  void Close() override { QDialog::hide(); }
  // "Отмена", Esc and the close box: OnCancel, then the window closes.
  void reject() override;

 private:
  QRadioButton* Radio(const char* AName, const char* AText, int AKind, QWidget* AGroup, int AX, int AY, int AW,
                      int AH);
  QLineEdit* Edit(const char* AName, const std::string& AText, QWidget* AGroup, int AY);
  void FillList(QWidget* AGroup);
  // Enables the edits, their labels and OK as the state says.
  void Refresh();

  TSettingsWindowState FState;
  TSettingsWindowHandlers FHandlers;
  bool FOkRunning = false;
  QLineEdit* FPath = nullptr;
  QLabel* FPathLabel = nullptr;
  QLineEdit* FExPathes = nullptr;
  QLabel* FExPathesLabel = nullptr;
  QListWidget* FList = nullptr;
  QPushButton* FOk = nullptr;
};
