#include "NServerHandlers.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "common/RunLog.h"
#include "common/ShownText.h"
#include "jobs/NServerResult.h"
#include "ui/Application.h"
#include "ui/Msg_Dlg.h"
#include "ui/NErrorDlg.h"
#include "ui/NLibDlgs.h"

namespace {

// Holds the session's interactive lock until the end of a question.
class TInteractiveLock {
 public:
  explicit TInteractiveLock(INServerSession& AServer) : FServer(AServer), FTaken(AServer.AcquireInteractive()) {}
  ~TInteractiveLock() {
    if (FTaken) FServer.EnableInteractive();
  }
  TInteractiveLock(const TInteractiveLock&) = delete;
  TInteractiveLock& operator=(const TInteractiveLock&) = delete;
  bool Taken() const { return FTaken; }

 private:
  INServerSession& FServer;
  bool FTaken;
};

using TNoteList = std::vector<std::string>;

bool IsText(pugi::xml_node ANode) {
  return ANode.type() == pugi::node_pcdata || ANode.type() == pugi::node_cdata;
}

// The text content of a node: its own text, or the texts below an element, in
// order. Walked without recursion: a server's document may nest as deep as it likes.
std::string TextContent(pugi::xml_node ANode) {
  if (IsText(ANode)) return ANode.value();
  std::string Text;
  pugi::xml_node Node = ANode.first_child();
  while (Node) {
    if (IsText(Node)) Text += Node.value();
    if (Node.first_child()) {
      Node = Node.first_child();
      continue;
    }
    while (Node != ANode && !Node.next_sibling()) Node = Node.parent();
    if (Node == ANode) break;
    Node = Node.next_sibling();
  }
  return Text;
}

void AddNotes(pugi::xml_node AList, TNoteList& ANotes) {
  for (pugi::xml_node Item = AList.first_child(); Item; Item = Item.next_sibling()) {
    std::string Note = TextContent(Item);
    if (std::find(ANotes.begin(), ANotes.end(), Note) == ANotes.end()) ANotes.push_back(Note);
  }
}

// Removes the child with everything below it, the leaves first: the XML library
// removes a subtree by recursion, which a deeply nested note would take past the
// end of the stack.
void RemoveSubtree(pugi::xml_node AParent, pugi::xml_node AChild) {
  pugi::xml_node Node = AChild;
  for (;;) {
    if (pugi::xml_node Last = Node.last_child()) {
      Node = Last;
      continue;
    }
    if (Node == AChild) break;
    pugi::xml_node Parent = Node.parent();
    Parent.remove_child(Node);
    Node = Parent;
  }
  AParent.remove_child(AChild);
}

// Takes the WARNINGS and HINTS children of the element out of it.
void TakeNotes(pugi::xml_node AElement, TNoteList& AWarnings, TNoteList& AHints) {
  pugi::xml_node Child = AElement.first_child();
  while (Child) {
    pugi::xml_node Next = Child.next_sibling();
    bool IsWarnings = Child.type() == pugi::node_element && SameText(Child.name(), "WARNINGS");
    bool IsHints = Child.type() == pugi::node_element && SameText(Child.name(), "HINTS");
    if (IsWarnings || IsHints) {
      AddNotes(Child, IsWarnings ? AWarnings : AHints);
      RemoveSubtree(AElement, Child);
    }
    Child = Next;
  }
}

pugi::xml_node NextSiblingElementOfAnyName(pugi::xml_node ANode) {
  pugi::xml_node Next = ANode.next_sibling();
  while (Next && Next.type() != pugi::node_element) Next = Next.next_sibling();
  return Next;
}

// Each note on its own line; numbered from 1 when there are several.
std::string NotesText(const TNoteList& ANotes) {
  std::string Text;
  for (size_t I = 0; I < ANotes.size(); ++I) {
    if (ANotes.size() > 1) Text += std::to_string(I + 1) + ". ";
    Text += ANotes[I] + "\r\n";
  }
  return Text;
}

// Shows the warnings and then the hints of the result document and takes them out
// of it.
TXMLRoot ShowAndRemoveNotes(TXMLRoot ARoot) {
  pugi::xml_node Element = ARoot.Node;
  if (SameText(Element.name(), "TASK")) Element = FirstChildElement(Element);
  TNoteList Warnings, Hints;
  for (; Element; Element = NextSiblingElementOfAnyName(Element)) TakeNotes(Element, Warnings, Hints);
  if (!Warnings.empty()) TMsgDlg::ShowWarning(NotesText(Warnings), mbOK);
  if (!Hints.empty()) TMsgDlg::ShowInformation(NotesText(Hints), mbOK);
  return ARoot;
}

}  // namespace

void DefaultErrorHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo) {
  if (!AError->GetIgnorable()) return;  // left to the caller, which raises it
  int Answer = TNErrorDlg::ShowDlg(ErrorDlgData(*AError));
  if (Answer != mrCancel) {
    AError->AssignIgnoreParams(AJob, Answer == mrYesToAll);
    ARedo = true;
  }
  // Also after "Нет": the job then ends with the silent abort, not a second message.
  AError->SetHandled(true);
}

std::function<bool()>& SessionRestoreProc() {
  static std::function<bool()> Proc;
  return Proc;
}

bool TryRestoreSession() { return SessionRestoreProc() ? SessionRestoreProc()() : false; }

void Code8Handler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo) {
  TInteractiveLock Lock(AJob->GetServer());
  if (!Lock.Taken()) return;
  if (TryRestoreSession())
    ARedo = true;
  else
    Application().CloseMainWindowNow();
  AError->SetHandled(true);
}

void ConnectionLostHandler(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo) {
  if (!AJob->GetServer().Active()) return;
  TInteractiveLock Lock(AJob->GetServer());
  if (!Lock.Taken()) return;
  // The question does not say what failed (no connection, no answer in time); the
  // run log keeps it, on one line, also when nobody is there to be asked.
  WriteLog(OneLine(AError->GetMessage()));
  if (TDlg::Confirm("Нет соединения с сервером приложений.\r\rПопробовать восстановить?", false)) ARedo = true;
  AError->SetHandled(true);
}

void RegisterResultHandlers() {
  TNServerErrorHandlers::SetDefaultHandler(DefaultErrorHandler);
  TNServerErrorHandlers::RegisterHandler(SessionLostErrorCode, Code8Handler);
  TNServerErrorHandlers::RegisterHandler(E_ABORT, ConnectionLostHandler);
}

TNErrorDlgData ErrorDlgData(INServerError& AError) {
  return {AError.GetErrorDocument(), AError.GetMessage(), AError.GetExInfo(), AError.GetIgnorable(),
          AError.HasIgnoreParams()};
}

TNErrorDlgData ErrorDlgData(const ENError& AError, bool ACanIgnore) {
  bool HasIgnoreParams = AError.IgnoreParams() && !AError.IgnoreParams()->empty();
  return {AError.ResponseData(), AError.Msg(), AError.AlterMsg(), ACanIgnore, HasIgnoreParams};
}

TXMLRoot ProcessResultNotes(const std::string& AResultData) {
  if (AResultData.empty()) return {std::make_shared<pugi::xml_document>(), pugi::xml_node()};
  return ShowAndRemoveNotes(LoadDocumentElement(AResultData));
}

TXMLRoot ProcessResultNotes(std::string&& AResultData) {
  if (AResultData.empty()) return {std::make_shared<pugi::xml_document>(), pugi::xml_node()};
  return ShowAndRemoveNotes(LoadDocumentElement(std::move(AResultData)));
}

std::string ProcessResultNotesText(const std::string& AResultData) {
  TXMLRoot Root = ProcessResultNotes(AResultData);
  std::ostringstream Out;
  Root.Document->save(Out, "", pugi::format_raw | pugi::format_no_declaration);
  return Out.str();
}
