/*
 * Merges one or more server errors into the content of a single dialog, asks through the installed
 * user interaction and logs the outcome. Rows come from the list in an error's response document
 * if it has one, else from the error's own message. ShowDlg prepares the content for the log
 * itself, since the interaction gives back just the answer.
 */
#include "NErrorDlg.h"

#include <cstdlib>

#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "common/Variants.h"
#include "common/XMLUtils.h"
#include "ui/DialogLog.h"
#include "ui/UserInteraction.h"

namespace {

// The error document of a response; empty when the response is none.
TXMLRoot ErrorDocument(const std::string& AResponse) {
  if (AResponse.empty()) return {};
  try {
    return LoadXMLRoot(AResponse);
  } catch (const std::exception&) {
    return {};  // a response that is no document only means that there is none
  }
}

// The rows of the document's ERROR-LIST: one per element, its MESSAGE and its
// "flags"; false when the root has no ERROR-LIST.
bool AddListedRows(const TXMLRoot& ADocument, std::vector<TNErrorDlgRow>& ARows) {
  for (pugi::xml_node List : ChildElements(ADocument.Node)) {
    // Other children of the root are passed over, and only the first ERROR-LIST is read.
    if (!SameText(List.name(), "ERROR-LIST")) continue;
    for (pugi::xml_node Error : ChildElements(List)) {
      int Flags = 0;
      // A value that doesn't parse counts as 0, whatever the failed call left in Flags.
      if (!TryStrToInt(Error.attribute("flags").value(), Flags)) Flags = 0;
      ARows.push_back({VarToStr(GetChildCData(Error, "MESSAGE")), Flags});
    }
    return true;
  }
  return false;
}

// The rows of one error: those of its document's list, else its message.
void AddRows(const TXMLRoot& ADocument, const TNErrorDlgData& AError, std::vector<TNErrorDlgRow>& ARows) {
  if (ADocument && AddListedRows(ADocument, ARows)) return;
  ARows.push_back({AError.Message, AError.CanIgnore ? 1 : 0});
}

}  // namespace

std::string TNErrorDlgContent::Title() const {
  return CanIgnore ? "Ошибки при выполнении операции. Игнорировать?" : "Ошибки при выполнении операции.";
}

TNErrorDlgContent PrepareErrorDlg(const TNErrorDlgData& AError) {
  TNErrorDlgContent Content;
  Content.CanIgnore = AError.CanIgnore;
  Content.CanIgnoreAll = AError.CanIgnoreAll;
  TXMLRoot Document = ErrorDocument(AError.ResponseData);
  AddRows(Document, AError, Content.Rows);
  Content.Response = Document ? NodeXMLText(Document.Node) : AError.ResponseData;
  Content.AltMsg = AError.ExInfo;
  return Content;
}

TNErrorDlgContent PrepareErrorDlg(const TNErrorDlgList& AErrors) {
  // A list of one keeps a response that is no document; the loop below adds only parsed documents.
  if (AErrors.size() == 1) return PrepareErrorDlg(AErrors.front());
  TNErrorDlgContent Content;
  for (const TNErrorDlgData& Error : AErrors) {
    // Starts true, so a single error that can't be ignored settles it; CanIgnoreAll starts false
    // and needs just one offer.
    Content.CanIgnore = Content.CanIgnore && Error.CanIgnore;
    Content.CanIgnoreAll = Content.CanIgnoreAll || Error.CanIgnoreAll;
    TXMLRoot Document = ErrorDocument(Error.ResponseData);
    if (Document) Content.Response += (Content.Response.empty() ? "" : "\r\n") + NodeXMLText(Document.Node);
    AddRows(Document, Error, Content.Rows);
    Content.AltMsg += Error.ExInfo;
  }
  return Content;
}

TNErrorDlgTabs ErrorDlgOpenTabs(const TNErrorDlgContent& AContent) {
  const char* Developer = std::getenv("developer");
  // getenv gives null for an unset variable, so the pointer is tested before a string is built
  // from it.
  return {!AContent.AltMsg.empty(), Developer && std::string(Developer) == "1" && !AContent.Response.empty()};
}

std::string ErrorDlgCopyText(const TNErrorDlgContent& AContent) {
  std::string Text;
  for (const TNErrorDlgRow& Row : AContent.Rows) {
    // Skipped before the separator is added, so an empty row leaves no doubled CR CR.
    if (Row.Text.empty()) continue;
    if (!Text.empty()) Text += "\r\r";
    Text += Row.Text;
  }
  return Text + "\r\r" + AContent.AltMsg;
}

int TNErrorDlg::ShowDlg(const TNErrorDlgData& AError) { return ShowDlg(TNErrorDlgList{AError}); }

int TNErrorDlg::ShowDlg(const TNErrorDlgList& AErrors) {
  // Without this an empty list would be shown as ignorable, since CanIgnore starts true and no
  // error clears it.
  if (AErrors.empty()) return mrNone;
  int Answer = UserInteraction().ShowErrorList(AErrors);
  TNErrorDlgContent Content = PrepareErrorDlg(AErrors);
  std::string Text = Content.Title();
  for (const TNErrorDlgRow& Row : Content.Rows) Text += " " + Row.Text;
  // The answer is logged only when ignoring was on offer; otherwise there was nothing to choose.
  LogShownDialog(TMsgDlgType::mtError, Text, Answer, Content.CanIgnore);
  return Answer;
}
