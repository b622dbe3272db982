/*
 * Turns a dialog request into its final content, has the installed user interaction show it and
 * logs the result. The public functions of TMsgDlg build a TMessageDialog, an exception first
 * going through ExceptionMsgDlg, and all end in Show. PrepareMsgDlg works from nothing but its
 * argument and a constant table, so the interaction and the log can each call it and get the same
 * text.
 */
#include "Msg_Dlg.h"

#include "common/NSysUtils.h"
#include "common/XMLUtils.h"
#include "jobs/NError.h"
#include "platform/SysExceptions.h"
#include "ui/DialogLog.h"
#include "ui/UserInteraction.h"

namespace {

// The answer buttons in the platform's order, with their texts and results. "ОK"
// is a Cyrillic capital О and a Latin K; "Нет" stands for both No and Cancel.
const TMsgDlgButtonInfo AnswerButtons[] = {
    {mbYes, "Да", mrYes, true, false},
    {mbNo, "Нет", mrCancel, false, false},
    {mbOK, "ОK", mrOk, true, false},
    {mbCancel, "Нет", mrCancel, false, false},
    {mbAbort, "Отмена", mrAbort, false, true},
    {mbRetry, "Повторить", mrRetry, false, false},
    {mbIgnore, "Игнорировать", mrIgnore, false, false},
    {mbAll, "Все", mrAll, false, false},
    {mbNoToAll, "Нет для всех", mrNoToAll, false, false},
    {mbYesToAll, "Да для всех", mrYesToAll, false, false},
    {mbHelp, "", mrNone, false, false},
    {mbClose, "Закрыть", mrClose, false, false},
};

std::string PreparedMessage(TMsgDlgType AType, const std::string& AMessage) {
  std::string Message = Trim(AMessage);
  // An empty error becomes "Ошибка" and then gets its full stop below; other types return before
  // that, so an empty text doesn't turn into a lone ".".
  if (Message.empty()) {
    if (AType != TMsgDlgType::mtError) return Message;
    Message = "Ошибка";
  }
  // Message can't be empty here, which back() requires.
  char Last = Message.back();
  if (Last != '.' && Last != '!' && Last != '?') Message += '.';
  return Message;
}

// The message and details of the error document that a COM error's message may
// hold; false when the message is no such document.
bool FromErrorDocument(const std::string& AText, TMessageDialog& ADialog) {
  TXMLRoot Document = LoadDocumentElement(AText, false);
  if (!Document) return false;
  // ADialog is touched only after the document has loaded, so on false the caller's texts stand.
  ADialog.Message = GetTagCDataText(Document.Node, "MESSAGE");
  ADialog.Info = GetTagCDataText(Document.Node, "ALTERMSG");
  return true;
}

}  // namespace

TMsgDlgContent PrepareMsgDlg(const TMessageDialog& ADialog) {
  TMsgDlgContent Content;
  Content.Message = PreparedMessage(ADialog.Type, ADialog.Message);
  Content.Info = ADialog.Info;
  Content.HasInfo = !ADialog.Info.empty();
  // An error is in details mode whatever its buttons, and they are then left out. Other types need
  // details and no buttons: details together with mbOK stay in answer mode.
  Content.DetailsMode = ADialog.Type == TMsgDlgType::mtError || (Content.HasInfo && ADialog.Buttons == 0);
  if (!Content.DetailsMode)
    for (const TMsgDlgButtonInfo& Button : AnswerButtons)
      if (ADialog.Buttons & Button.Button) Content.Buttons.push_back(Button);
  return Content;
}

std::string MsgDlgCopyText(const TMsgDlgContent& AContent) { return Trim(AContent.Message + "\r\n" + AContent.Info); }

TMessageDialog ExceptionMsgDlg(const std::exception& AError) {
  TMessageDialog Dialog{TMsgDlgType::mtError, AError.what(), "", 0};
  if (dynamic_cast<const EOleSysError*>(&AError)) {
    // The result is not needed: without a document the dialog keeps what() as its message.
    FromErrorDocument(AError.what(), Dialog);
  } else if (auto* Error = dynamic_cast<const ENError*>(&AError)) {
    Dialog.Message = Error->Msg();
    Dialog.Info = Error->AlterMsg();
  }
  // Runs after both branches, so that texts from each source get the same line breaks.
  Dialog.Message = NormalizeLineBreaks(Dialog.Message);
  Dialog.Info = NormalizeLineBreaks(Dialog.Info);
  return Dialog;
}

int TMsgDlg::ShowDlg(TMsgDlgType AType, const std::string& AMessage, const std::string& AInfo,
                     TMsgDlgButtons AButtons) {
  return Show({AType, AMessage, AInfo, AButtons});
}

int TMsgDlg::ShowException(const std::exception& AError) { return Show(ExceptionMsgDlg(AError)); }

int TMsgDlg::Show(const TMessageDialog& ADialog) {
  int Answer = UserInteraction().ShowMessageDialog(ADialog);
  TMsgDlgContent Content = PrepareMsgDlg(ADialog);
  // Details mode leaves Buttons empty, so an error is logged without its answer; a confirmation
  // with mbYes | mbNo has two entries and logs it.
  LogShownDialog(ADialog.Type, Content.HasInfo ? Content.Message + " " + Content.Info : Content.Message, Answer,
                 Content.Buttons.size() > 1);
  return Answer;
}

int TMsgDlg::ShowConfirmation(const std::string& AMessage, TMsgDlgButtons AButtons) {
  return ShowDlg(TMsgDlgType::mtConfirmation, AMessage, "", AButtons);
}

int TMsgDlg::ShowInformation(const std::string& AMessage, TMsgDlgButtons AButtons) {
  return ShowDlg(TMsgDlgType::mtInformation, AMessage, "", AButtons);
}

int TMsgDlg::ShowInformation(const std::string& AMessage, const std::string& AInfo) {
  return ShowDlg(TMsgDlgType::mtInformation, AMessage, AInfo, 0);
}

int TMsgDlg::ShowWarning(const std::string& AMessage, TMsgDlgButtons AButtons) {
  return ShowDlg(TMsgDlgType::mtWarning, AMessage, "", AButtons);
}
