// TNErrorDlg drawn with Qt Widgets: the title with its icon, the list of errors
// (one row each, with the icon of an error that can or cannot be ignored), the pages
// "Подробно" and "Ответ сервера" behind the details button, and "Да", "Да для всех"
// and "Нет" / "OK". Ctrl+C copies the rows and the details. Built from
// TNErrorDlgContent; GUI thread only.
#pragma once

#include <QDialog>

#include "ui/NErrorDlg.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TQtNErrorDlg : public QDialog {
 public:
  explicit TQtNErrorDlg(const TNErrorDlgContent& AContent, QWidget* AParent = nullptr);

  // The details button: closes the details when the error page's tab shows, else
  // opens them.
  void ToggleDetails();
  bool DetailsOpen() const;
  void CopyInfo();
  // Esc and the close box give "Нет" (2).
  void reject() override { done(mrCancel); }

 protected:
  // Fits the window to the list once it is on the screen.
  void showEvent(QShowEvent* AEvent) override;

 private:
  void FitList();
  void CloseDetails();
  void OpenDetails();
  // Remembers the height of the state left and takes the one of the state entered.
  void SwitchHeight(bool AOpen);

  TNErrorDlgContent FContent;
  QTabWidget* FPages = nullptr;
  QListWidget* FRows = nullptr;
  QWidget* FErrorPage = nullptr;
  QWidget* FDetailsPage = nullptr;
  QWidget* FResponsePage = nullptr;
  QPushButton* FDetailsButton = nullptr;
  bool FOpen = false;
  int FHeights[2] = {0, 0};  // closed, open
};
