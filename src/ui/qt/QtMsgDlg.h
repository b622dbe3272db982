// TMsgDlg drawn with Qt Widgets: the icon and the message, either "OK" and the
// details button beside them (details mode, a resizable window) or the row of answer
// buttons, and the details panel below, hidden until ">>" opens it. Ctrl+C copies
// the message and the details. Built from TMsgDlgContent; GUI thread only.
#pragma once

#include <QDialog>

#include "ui/Msg_Dlg.h"

class QBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QWidget;

class TQtMsgDlg : public QDialog {
 public:
  TQtMsgDlg(TMsgDlgType AType, const TMsgDlgContent& AContent, QWidget* AParent = nullptr);

  // Opens or closes the details (">>" / "<<").
  void ToggleInfo();
  bool InfoShown() const;
  // Copies the message, CR LF and the details to the clipboard (Ctrl+C).
  void CopyInfo();
  // Esc and the close box: "Отмена" when the row has it, else modal result 2.
  void reject() override;

 protected:
  void showEvent(QShowEvent* AEvent) override;

 private:
  // The message memo in its area: one short line centred in a window just wide
  // enough, a longer text wrapped at half the screen and cut, with a scroll bar, at a
  // third of its height.
  QBoxLayout* MessageArea();
  // The part of the window's width that is not the message.
  int NotMessageWidth() const;
  // The details panel: as high as its text wrapped, at most a third of the screen.
  int InfoHeight() const;
  void AddAnswerButtons(QWidget* ARow);
  void FitHeight();

  TMsgDlgType FType;
  TMsgDlgContent FContent;
  QPlainTextEdit* FMessage = nullptr;
  QPlainTextEdit* FInfo = nullptr;
  QPushButton* FInfoButton = nullptr;
  int FCancelResult = mrCancel;
};
