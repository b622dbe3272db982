/*
 * Turns a job's result text into an error object and lets registered handlers decide what follows.
 * CheckJobResult borrows the text from the job and tries the prefixes first, then, for a TASK
 * request, pairs sub-tasks with their results. Handle passes the error to the handler of its code
 * and then to the default one; they answer through ARedo and the handled flag, which decide
 * between a repetition, EAbort and ENError. The registry is one process-wide object without a
 * lock.
 */
#include "NServerResult.h"

#include <map>
#include <sstream>

#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"

namespace {

const char* ErrorPrefix = "error:";
const char* ExceptionPrefix = "exception:";
const char* NerimPrefix = "NERIM-";

bool StartsWith(const std::string& AText, const char* APrefix) { return AText.rfind(APrefix, 0) == 0; }

// The code of a plain-text error: the (at most) four characters after the first
// hyphen, -1 when they do not form a number.
int NerimCode(const std::string& AText) {
  // "NERIM-1234: x" gives 1234; "NERIM-12: x" hands over "12: ", which is no number, and gives -1.
  size_t Hyphen = AText.find('-');
  int Code = -1;
  if (Hyphen == std::string::npos || !TryStrToInt(AText.substr(Hyphen + 1, 4), Code)) return -1;
  return Code;
}

struct TRegistry {
  std::map<int64_t, TNServerResultHandlerProc> Handlers;
  TNServerResultHandlerProc Default;
};

// Built on first use, so a registration made during static initialisation already finds it.
TRegistry& Registry() {
  static TRegistry Instance;
  return Instance;
}

bool IsSubtask(pugi::xml_node ANode) {
  return ANode.type() == pugi::node_element && std::string(ANode.name()) != "ignore_exception";
}

// Passes over text, comments and ignore_exception, so that both lists of FindFailedSubtask stay in
// step; a null node comes back null.
pugi::xml_node SkipToSubtask(pugi::xml_node ANode) {
  while (ANode && !IsSubtask(ANode)) ANode = ANode.next_sibling();
  return ANode;
}

// The job's result text, taken out of the job for the life of the object and then
// given back (as it then stands).
struct TResultDataLoan {
  explicit TResultDataLoan(const INServerJobPtr& AJob) : Job(AJob), Data(AJob->TakeResultData()) {}
  // Runs on exceptions too, so a document that fails to parse does not cost the job its text.
  ~TResultDataLoan() { Job->SetResultData(std::move(Data)); }
  TResultDataLoan(const TResultDataLoan&) = delete;
  TResultDataLoan& operator=(const TResultDataLoan&) = delete;

  // Only a reference: the caller's pointer must outlive the loan.
  const INServerJobPtr& Job;
  std::string Data;
};

}  // namespace

TNServerErrorIntf::TNServerErrorIntf(const std::string& ASourceType, const std::string& ASourceData,
                                     const std::string& AMessage, int ACode)
    : FSourceType(ASourceType), FSourceData(ASourceData), FMessage(AMessage), FCode(ACode) {}

std::shared_ptr<TNServerErrorIntf> TNServerErrorIntf::CreateFromXML(const std::string& ASource) {
  size_t Colon = ASource.find(':');
  std::string Data = Colon == std::string::npos ? std::string() : Trim(ASource.substr(Colon + 1));
  TXMLRoot Root = LoadXMLRoot(Data);
  // The colon is put back because GetErrorDocument compares the type with the whole prefix,
  // "error:".
  auto Error = std::make_shared<TNServerErrorIntf>(Trim(ASource.substr(0, Colon)) + ":", Data,
                                                   VarToStr(GetChildCData(Root.Node, "MESSAGE")),
                                                   VarToInt(GetAttributeDef(Root.Node, "code", Variant(-1))));
  Error->FExInfo = VarToStr(GetChildCData(Root.Node, "ALTERMSG"));
  Error->FParams = VarToStr(GetChildCData(Root.Node, "PARAMS"));
  pugi::xml_node List;
  Error->FIgnorable = FindChildNode(Root.Node, "IGNORE_PARAMS", List);
  if (Error->FIgnorable)
    for (pugi::xml_node Item : ChildElements(List))
      if (std::string(Item.name()) == "IGNORE_PARAMS")
        Error->FIgnoreParams.push_back({Item.attribute("CODE").value(), Item.attribute("PARAM").value()});
  return Error;
}

std::string TNServerErrorIntf::GetErrorDocument() { return FSourceType == ErrorPrefix ? FSourceData : ""; }

void TNServerErrorIntf::AssignIgnoreParams(const INServerJobPtr& AJob, bool ACodesOnly) {
  pugi::xml_node Task = AJob->GetTaskDoc().Node;
  bool Written = false;
  for (const TIgnoreParam& Param : FIgnoreParams) {
    if (Param.Code.empty()) continue;
    if (ACodesOnly)
      TIgnoreParams::AssignParam(Task, Param.Code);
    else
      TIgnoreParams::AssignParam(Task, Param.Code, Param.Param);
    Written = true;
  }
  // Without a single usable code in the error's list, the error's own code is what the repeated
  // request ignores.
  if (!Written) TIgnoreParams::AssignParam(Task, std::to_string(FCode));
}

ENError TNServerErrorIntf::CreateException() {
  ENError Error(FSourceData, FMessage, FExInfo, FCode);
  Error.SetParams(FParams);
  for (const TIgnoreParam& Param : FIgnoreParams) Error.AddIgnoreParam(Param.Code, Param.Param);
  return Error;
}

void TNServerErrorIntf::RaiseException() { throw CreateException(); }

void TNServerErrorIntf::RaiseUnlessHandled() {
  if (FHandled) throw EAbort();  // a handler has dealt with it: no second message
  throw CreateException();
}

// Null does nothing. An unhandled error rethrows the caller's original exception; a handled one
// clears the caller's pointer first and ends in EAbort.
void TNServerErrorIntf::CheckException(std::exception_ptr& AException) {
  if (!AException) return;
  if (!FHandled) std::rethrow_exception(AException);
  AException = nullptr;
  throw EAbort();
}

// A requested repetition suppresses the raise even when no handler marked the error handled. The
// object must be owned by a shared_ptr, as shared_from_this needs one.
void TNServerErrorIntf::Handle(const INServerJobPtr& AJob, bool& ARedo, bool ARaise) {
  TNServerErrorHandlers::Handle(AJob, shared_from_this(), ARedo);
  if (ARaise && !ARedo) RaiseUnlessHandled();
}

void TNServerErrorHandlers::RegisterHandler(int64_t ACode, TNServerResultHandlerProc AHandler) {
  // On a duplicate, emplace leaves the first handler in place.
  if (!Registry().Handlers.emplace(ACode, std::move(AHandler)).second) throw Exception("Duplicates not allowed");
}

void TNServerErrorHandlers::SetDefaultHandler(TNServerResultHandlerProc AHandler) {
  Registry().Default = std::move(AHandler);
}

void TNServerErrorHandlers::Handle(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo) {
  ARedo = false;
  auto Found = Registry().Handlers.find(static_cast<int64_t>(AError->GetCode()));
  if (Found != Registry().Handlers.end() && Found->second) Found->second(AJob, AError, ARedo);
  // Setting ARedo alone does not stop the default handler, which may then change it; only the
  // handled flag does.
  if (!AError->GetHandled() && Registry().Default) Registry().Default(AJob, AError, ARedo);
}

void TNServerErrorHandlers::Clear() { Registry() = TRegistry(); }

bool ParseServerError(const std::string& AText, INServerErrorPtr& AError) {
  AError.reset();
  if (StartsWith(AText, ErrorPrefix) || StartsWith(AText, ExceptionPrefix))
    AError = TNServerErrorIntf::CreateFromXML(AText);
  else if (StartsWith(AText, NerimPrefix))
    AError = std::make_shared<TNServerErrorIntf>(NerimPrefix, AText, "Произошла серверная ошибка\r" + AText,
                                                 NerimCode(AText));
  return AError != nullptr;
}

// Walks both lists by position. With sub-tasks A, B, C and results "true", "false", A is removed,
// B is reported, and the request keeps B and C for a repetition.
bool FindFailedSubtask(pugi::xml_node ATask, pugi::xml_node AResult, INServerErrorPtr& AError) {
  AError.reset();
  pugi::xml_node Subtask = ATask.first_child();
  pugi::xml_node Result = AResult.first_child();
  for (;;) {
    Subtask = SkipToSubtask(Subtask);
    Result = SkipToSubtask(Result);
    // The shorter list ends the check: sub-tasks without a result stay in the request.
    if (!Subtask || !Result) return false;
    std::string Completed = Result.attribute("completed").value();
    if (Completed == "false") {
      Variant ErrorText = GetChildCData(Result, "errStr");
      // The prefix sends errStr down the same path as a whole-job error; a missing errStr gives an
      // empty text and so no error object.
      ParseServerError(ErrorText.IsNull() ? "" : ErrorPrefix + VarToStr(ErrorText), AError);
      return true;
    }
    // Fetched before the removal, which invalidates Subtask.
    pugi::xml_node Next = Subtask.next_sibling();
    if (Completed == "true") ATask.remove_child(Subtask);  // a repetition must not run it again
    Subtask = Next;
    Result = Result.next_sibling();
  }
}

bool CheckJobResult(const INServerJobPtr& AJob, INServerErrorPtr& AError) {
  // The text is examined where it lies: taken out of the job and put back on every
  // way out (changed where the check says so), so that a large answer is not copied.
  TResultDataLoan Text(AJob);
  if (ParseServerError(Text.Data, AError)) {
    Text.Data.clear();
    return true;
  }
  pugi::xml_node Task = AJob->GetTaskDoc().Node;
  if (std::string(Task.name()) != "TASK") return false;
  TXMLRoot Result = LoadXMLRoot(Text.Data);
  // A failure without errStr still replaces the text, yet the function then returns false.
  if (FindFailedSubtask(Task, Result.Node, AError)) Text.Data = NodeXMLText(Result.Node);
  return AError != nullptr;
}
