/*
 * Checks the Qt message dialog, error list dialog and settings window by driving their widgets
 * directly. PrepareMsgDlg and PrepareErrorDlg first turn the caller's data into the content to
 * show, and the dialog is then built from that content. The tests find controls by object name or
 * caption, click them, and read result(); exec() is not called, so nothing blocks. The settings
 * window works on a TSettingsWindowState, and its controls are checked after each change of that
 * state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <string>
#include <vector>

#include "common/XMLUtils.h"
#include "ui/qt/QtMainForm.h"
#include "ui/qt/QtMsgDlg.h"
#include "ui/qt/QtNErrorDlg.h"

namespace {

// Has no setup of its own: the QApplication that widgets need comes from the global test
// environment.
class QtFormsTest : public ::testing::Test {};

// The texts of the buttons that the dialog shows, in the order of the layout.
std::vector<std::string> ShownButtons(const QWidget& ADialog) {
  // Asks isHidden and not isVisible: the dialogs are never shown here, so isVisible would be false
  // for all buttons, while isHidden tells which ones the dialog itself has hidden.
  std::vector<std::string> Texts;
  for (QPushButton* Button : ADialog.findChildren<QPushButton*>())
    if (!Button->isHidden()) Texts.push_back(Button->text().toStdString());
  return Texts;
}

// Finds hidden buttons as well, and gives nullptr when no caption matches.
QPushButton* ButtonNamed(const QWidget& ADialog, const char* AText) {
  for (QPushButton* Button : ADialog.findChildren<QPushButton*>())
    if (Button->text() == QString::fromUtf8(AText)) return Button;
  return nullptr;
}

TEST_F(QtFormsTest, AnErrorWithoutMessageShowsOshibkaOkAndDetailsThatOpenAndCopy) {
  // The type overrides the request: an error asked for with mbYes still gets OK alone, an empty
  // message becomes the default word, and the details add the >> button.
  TQtMsgDlg Dialog(TMsgDlgType::mtError, PrepareMsgDlg({TMsgDlgType::mtError, "", "подробно", mbYes}));
  EXPECT_EQ(Dialog.findChild<QPlainTextEdit*>("memMsg")->toPlainText().toStdString(), "Ошибка.");
  EXPECT_EQ(ShownButtons(Dialog), (std::vector<std::string>{"OK", ">>"}));
  EXPECT_FALSE(Dialog.InfoShown());
  Dialog.findChild<QPushButton*>("btnInfo")->click();
  EXPECT_TRUE(Dialog.InfoShown());
  EXPECT_EQ(Dialog.findChild<QPushButton*>("btnInfo")->text().toStdString(), "<<");
  Dialog.CopyInfo();
  // The copied text joins message and details with a CR LF pair.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Ошибка.\r\nподробно");
  Dialog.findChild<QPushButton*>("btnOk")->click();
  EXPECT_EQ(Dialog.result(), mrOk);
}

TEST_F(QtFormsTest, AnswerButtonsGiveTheirResultsAndEscGivesNoUnlessOtmenaIsThere) {
  TQtMsgDlg Warning(TMsgDlgType::mtWarning, PrepareMsgDlg({TMsgDlgType::mtWarning, "Продолжить", "", mbYes | mbCancel}));
  // The Cancel button carries the caption "Нет" here, which is why clicking it gives mrCancel and
  // not mrNo.
  EXPECT_EQ(ShownButtons(Warning), (std::vector<std::string>{"Да", "Нет"}));
  EXPECT_TRUE(ButtonNamed(Warning, "Да")->isDefault());
  ButtonNamed(Warning, "Нет")->click();
  EXPECT_EQ(Warning.result(), mrCancel);
  Warning.reject();
  EXPECT_EQ(Warning.result(), mrCancel);

  TQtMsgDlg Abort(TMsgDlgType::mtConfirmation, PrepareMsgDlg({TMsgDlgType::mtConfirmation, "?", "", mbAbort | mbRetry}));
  // reject() is what Esc calls in a QDialog. With Abort and Retry offered it has to give mrAbort,
  // not the plain cancel result.
  Abort.reject();
  EXPECT_EQ(Abort.result(), mrAbort);
  ButtonNamed(Abort, "Повторить")->click();
  EXPECT_EQ(Abort.result(), mrRetry);

  TQtMsgDlg Word(TMsgDlgType::mtInformation, PrepareMsgDlg({TMsgDlgType::mtInformation, "Готово", "", mbOK}));
  // The first letter of this caption is the Cyrillic О, unlike the Latin OK of the error dialog
  // above, and the comparison is by bytes.
  EXPECT_EQ(ShownButtons(Word), (std::vector<std::string>{"ОK"}));
  EXPECT_EQ(Word.findChild<QPlainTextEdit*>("memMsg")->toPlainText().toStdString(), "Готово.");
}

TEST_F(QtFormsTest, TheErrorListShowsItsButtonsByIgnorabilityAndItsRows) {
  // The fourth field selects the buttons: true gives "Да" and "Нет", false leaves OK alone. With
  // the fifth field also true, an ignorable error can be answered with "Да для всех".
  TQtNErrorDlg Ignorable(PrepareErrorDlg(TNErrorDlgData{"", "Ошибка", "детали", true, false}));
  EXPECT_EQ(ShownButtons(Ignorable), (std::vector<std::string>{"<<", "Да", "Нет"}));
  EXPECT_TRUE(ButtonNamed(Ignorable, "Да")->isDefault());
  ButtonNamed(Ignorable, "Да")->click();
  EXPECT_EQ(Ignorable.result(), mrYes);

  TQtNErrorDlg ByCode(PrepareErrorDlg(TNErrorDlgData{"", "Ошибка", "", true, true}));
  ButtonNamed(ByCode, "Да для всех")->click();
  EXPECT_EQ(ByCode.result(), mrYesToAll);

  TQtNErrorDlg Fatal(PrepareErrorDlg(TNErrorDlgData{
      "<ERROR><ERROR-LIST><E flags=\"1\"><MESSAGE><![CDATA[a]]></MESSAGE></E><E><MESSAGE><![CDATA[b]]></MESSAGE></E>"
      "<E><MESSAGE><![CDATA[c]]></MESSAGE></E></ERROR-LIST></ERROR>",
      "x", "", false, true}));
  EXPECT_EQ(ShownButtons(Fatal), (std::vector<std::string>{"<<", "OK"}));
  EXPECT_TRUE(ButtonNamed(Fatal, "OK")->isDefault());
  // The rows come from the XML, one for each E element, whether or not it has flags.
  EXPECT_EQ(Fatal.findChild<QListWidget*>("trvData")->count(), 3);
  // Closing without an answer counts as a cancel even though OK is the one answer button.
  Fatal.reject();
  EXPECT_EQ(Fatal.result(), mrCancel);
}

TEST_F(QtFormsTest, TheErrorListDetailsOpenOnTheDetailsPageAndTheServerAnswerOnlyForADeveloper) {
  // Clears the variable first, so a value in the surrounding environment cannot change the
  // outcome.
  qunsetenv("developer");
  TNErrorDlgContent Content = PrepareErrorDlg(TNErrorDlgData{"<ERROR/>", "Ошибка", "детали", true, false});
  TQtNErrorDlg Dialog(Content);
  auto* Pages = Dialog.findChild<QTabWidget*>("pgsData");
  EXPECT_TRUE(Pages->tabBar()->isHidden());
  Dialog.ToggleDetails();
  EXPECT_TRUE(Dialog.DetailsOpen());
  EXPECT_FALSE(Pages->tabBar()->isHidden());
  EXPECT_EQ(Pages->currentWidget()->objectName().toStdString(), "edtAltMsg");
  EXPECT_FALSE(Pages->isTabVisible(2));
  Dialog.ToggleDetails();
  EXPECT_FALSE(Dialog.DetailsOpen());
  // Set while the details are closed: the same dialog has to take up the new value when they open
  // again, not keep what it found at first.
  qputenv("developer", "1");
  Dialog.ToggleDetails();
  EXPECT_TRUE(Pages->isTabVisible(2));
  // The environment belongs to the whole process, so the variable must not stay set for later
  // tests.
  qunsetenv("developer");
  Dialog.CopyInfo();
  // Two CR characters separate the parts here, unlike the CR LF of the message dialog.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Ошибка\r\rдетали");
  // Ctrl+A in a page selects its whole text.
  auto* AltMsg = Dialog.findChild<QPlainTextEdit*>("edtAltMsg");
  QKeyEvent SelectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
  QApplication::sendEvent(AltMsg, &SelectAll);
  EXPECT_EQ(AltMsg->textCursor().selectedText().toStdString(), "детали");
}

TEST_F(QtFormsTest, TheSettingsWindowFollowsTheRulesOfItsState) {
  TXMLRoot Description = LoadDocumentElement(
      "<RESOURCELIST><RESOURCE>"
      "<RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\"/>"
      "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Программа обновления\" REQUIRED=\"1\"/>"
      "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\"/>"
      "</RESOURCE></RESOURCELIST>");
  TSettingsWindowState State(SettingsKindShare, "", "");
  State.AddComponents(Description.Node);
  bool Cancelled = false;
  TQtMainForm Form(State, {nullptr, [&] { Cancelled = true; }});
  auto* List = Form.findChild<QListWidget*>("lstList");
  // Three components are described but two rows are listed, so one is left out of the list.
  ASSERT_EQ(List->count(), 2);
  EXPECT_EQ(List->item(1)->text().toStdString(), "Клиентское приложение");
  EXPECT_EQ(List->item(1)->checkState(), Qt::Checked);
  // A required component is checked and its row disabled, so the user cannot uncheck it.
  EXPECT_FALSE(List->item(1)->flags() & Qt::ItemIsEnabled);
  auto* Ok = Form.findChild<QPushButton*>("btnOK");
  auto* Path = Form.findChild<QLineEdit*>("edtPath");
  auto* ExPathes = Form.findChild<QLineEdit*>("edtExPathes");
  // OK follows the chosen kind: the share needs a path, CORBA needs neither field, and the list
  // kind needs a list. The field that the kind does not use is disabled.
  EXPECT_FALSE(Ok->isEnabled()) << "the share without a path";
  EXPECT_TRUE(Path->isEnabled());
  EXPECT_FALSE(ExPathes->isEnabled());
  Path->setText("/srv/share");
  EXPECT_TRUE(Ok->isEnabled());
  Form.findChild<QRadioButton*>("cmbCORBA")->click();
  EXPECT_FALSE(Path->isEnabled());
  EXPECT_TRUE(Ok->isEnabled());
  Form.findChild<QRadioButton*>("cmbExPathes")->click();
  EXPECT_FALSE(Ok->isEnabled()) << "the list kind without a list";
  ExPathes->setText("a;b");
  EXPECT_TRUE(Ok->isEnabled());
  EXPECT_EQ(Form.State().StoredKind(), SettingsKindPathes);
  // Checking the optional row reaches the state through the form: the required component plus this
  // one makes 2.
  List->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(Form.State().CountChecked(), 2);
  Form.reject();
  EXPECT_TRUE(Cancelled);

  // Kind 3 matches none of the radio buttons, so nothing is selected and OK stays disabled
  // although a path is given.
  TSettingsWindowState Unchosen(3, "/srv/share", "");
  Unchosen.AddComponents(Description.Node);
  TQtMainForm NoKind(Unchosen);
  for (QRadioButton* Radio : NoKind.findChildren<QRadioButton*>()) EXPECT_FALSE(Radio->isChecked());
  EXPECT_FALSE(NoKind.findChild<QPushButton*>("btnOK")->isEnabled());
}

}  // namespace
