/*
 * Takes a request text through admission, fault injection and routing to an answer text.
 * ProcessJob and StartJob both call Admit and then Run; Run either hands a TASK to RunTask, which
 * calls Run again for each sub-task, or applies the fault rules around RunGuarded and Route.
 * Ordinary failures travel as answer texts, while the exceptions for a forced exit, a status 500
 * or a hostile answer pass through all these layers to the caller.
 */
#include "TaskDispatcher.h"

#include <sstream>

#include "ServerErrors.h"
#include "SessionDocuments.h"
#include "common/TrustCode.h"

namespace {

std::string Serialise(pugi::xml_node ARoot) {
  std::ostringstream Text;
  ARoot.print(Text, "", pugi::format_raw);
  return Text.str();
}

std::string EchoAnswer(pugi::xml_node ARequest) {
  pugi::xml_document Doc;
  pugi::xml_node Root = Doc.append_copy(ARequest);
  // Only this root attribute is dropped; the rest of the request comes back, children included.
  Root.remove_attribute("TRUST_CODE");
  Root.append_attribute("echoed") = "1";
  return Serialise(Root);
}

// Text between the sub-tasks is skipped as well, since only elements can be run.
bool IsIgnoreElement(pugi::xml_node ANode) {
  return ANode.type() != pugi::node_element || std::string(ANode.name()) == "ignore_exception";
}

// The result child of a sub-task: the sub-task's name, "completed", and the
// attributes and children of the sub-task's answer root.
void AddSubResult(pugi::xml_node AResults, pugi::xml_node ASubTask, const std::string& AAnswer) {
  pugi::xml_node Child = AResults.append_child(ASubTask.name());
  bool Failed = AAnswer.rfind("error:", 0) == 0;
  Child.append_attribute("completed") = Failed ? "false" : "true";
  if (Failed) {
    // The first 6 characters are the prefix "error:", so "error:abc" gives an errStr of "abc".
    Child.append_child("errStr").append_child(pugi::node_cdata).set_value(AAnswer.substr(6).c_str());
    return;
  }
  pugi::xml_document Answer;
  if (!Answer.load_string(AAnswer.c_str())) return;
  for (pugi::xml_attribute Attr : Answer.document_element().attributes())
    Child.append_attribute(Attr.name()) = Attr.value();
  for (pugi::xml_node Node : Answer.document_element().children()) Child.append_copy(Node);
}

}  // namespace

std::set<std::string> IgnoredCodes(pugi::xml_node ARequest) {
  std::set<std::string> Codes;
  for (pugi::xml_node Node : ARequest.children("ignore_exception")) Codes.insert(Node.attribute("id").value());
  return Codes;
}

// The references are kept, not copies, so all five objects must outlive the dispatcher.
TTaskDispatcher::TTaskDispatcher(const TAppServerOptions& AOptions, TServerSessions& ASessions, TServerJobs& AJobs,
                                 TFaultInjector& AFaults, const TClientUpdateHandlers& AClientUpdate)
    : FOptions(AOptions), FSessions(ASessions), FJobs(AJobs), FFaults(AFaults), FClientUpdate(AClientUpdate) {}

// The node returned points into ADoc, so the caller must keep that document alive while using it.
pugi::xml_node TTaskDispatcher::Admit(pugi::xml_document& ADoc, int64_t ASessionID, const std::string& ATaskText,
                                      TTaskInfo& AInfo) {
  if (!ADoc.load_string(ATaskText.c_str()) || !ADoc.document_element())
    throw EServerRefusal(BadRequestCode, "Запрос не является XML-документом");
  pugi::xml_node Root = ADoc.document_element();
  std::string Action = Root.attribute("action").value();
  // Filled in before the checks below, so a refused request still has its name for the log.
  // CLIENTUPDATE with action get_file gives "CLIENTUPDATE.get_file"; without an action the root
  // name stands alone.
  AInfo.Action = std::string(Root.name()) + (Action.empty() ? "" : "." + Action);
  AInfo.Zip = std::string(Root.attribute("zip_result").value()) == "1";
  if (AInfo.Action == "CLIENTUPDATE.get_file") {
    AInfo.FileName = Root.attribute("file_name").value();
    AInfo.Offset = Root.attribute("offset").value();
  }
  if (std::string(Root.attribute("TRUST_CODE").value()) != TaskTrustCode(Root))
    throw EServerRefusal(BadTrustCode, "Запрос отклонён: неверный TRUST_CODE");
  // For a TASK the session is checked here once, on the outer root; its sub-tasks do not pass
  // through Admit.
  if (!IsSessionlessRequest(Root.name(), Action)) FSessions.CheckSession(ASessionID);
  return Root;
}

int TTaskDispatcher::DelayOf(pugi::xml_node ARequest) const {
  auto It = FOptions.SlowActions.find(ARequest.attribute("action").value());
  // -1 marks an action that is not slow. A configured delay of 0 is different: ProcessJob still
  // makes a job for it.
  return It == FOptions.SlowActions.end() ? -1 : It->second;
}

std::string TTaskDispatcher::ProcessJob(int64_t ASessionID, const std::string& ATaskText, TTaskInfo& AInfo) {
  pugi::xml_document Doc;
  pugi::xml_node Root;
  try {
    Root = Admit(Doc, ASessionID, ATaskText, AInfo);
  } catch (const EServerRefusal& E) {
    return ErrorAnswer(E.Error());
  }
  int Delay = DelayOf(Root);
  // Outside the try block, so only refusals from Admit are turned into answers above. The work is
  // finished before the job is made; the delay merely holds the answer back.
  std::string Answer = Run(Root, ASessionID, IgnoredCodes(Root));
  if (Delay < 0) return Answer;
  return "job started:" + std::to_string(FJobs.Start(ASessionID, AInfo.Action, Delay, Answer, AInfo.Zip));
}

int TTaskDispatcher::StartJob(int64_t ASessionID, const std::string& ATaskText, TTaskInfo& AInfo,
                              std::string& AAnswer) {
  pugi::xml_document Doc;
  pugi::xml_node Root;
  try {
    Root = Admit(Doc, ASessionID, ATaskText, AInfo);
  } catch (const EServerRefusal& E) {
    AAnswer = ErrorAnswer(E.Error());
    return -1;
  }
  // A task that fails while running still becomes a job, with the error text as its result; -1 is
  // given only for a refusal by Admit.
  std::string Answer = Run(Root, ASessionID, IgnoredCodes(Root));
  // An action that is not slow has a delay of -1, raised to 0 here, so its job can be fetched at
  // once.
  return FJobs.Start(ASessionID, AInfo.Action, std::max(DelayOf(Root), 0), Answer, AInfo.Zip);
}

std::string TTaskDispatcher::Run(pugi::xml_node ARequest, int64_t ASessionID, const std::set<std::string>& AIgnored) {
  // The TASK itself is not matched against the exit count or the fault rules; its sub-tasks are,
  // each in its own call of Run.
  if (std::string(ARequest.name()) == "TASK") return RunTask(ARequest, ASessionID);
  std::string Action = ARequest.attribute("action").value();
  if (FFaults.CountExit(Action)) throw EServerExit("exit on request " + Action);
  std::optional<TFaultRule> Fault = FFaults.Take(Action, AIgnored);
  if (Fault && Fault->Kind == TFaultKind::Http500) throw EHttpFailure("injected status 500 for " + Action);
  // Only the Slow kind needs the real answer, so for the other hostile kinds the request is not
  // carried out.
  if (Fault && TFaultInjector::IsHostile(Fault->Kind))
    throw EHostileAnswer(*Fault,
                         Fault->Kind == TFaultKind::Slow ? RunGuarded(ARequest, ASessionID) : "");
  // This answer and the endless one below replace the request, which is never routed and so
  // changes nothing.
  if (Fault && TFaultInjector::IsFailure(Fault->Kind)) return TFaultInjector::FailureAnswer(*Fault, Action);
  if (Fault && Fault->Kind == TFaultKind::Growing) return TFaultInjector::EndlessAnswer(Action);
  std::string Answer = RunGuarded(ARequest, ASessionID);
  // A real failure is left as it is; only a successful answer is altered.
  if (Fault && !IsFailureAnswer(Answer)) Answer = TFaultInjector::Alter(Answer, *Fault, Action);
  return Answer;
}

// Wraps Route alone. The exceptions raised in Run for an exit, a status 500 or a hostile answer
// derive from Exception, so a wider try block would turn them into ordinary error answers.
std::string TTaskDispatcher::RunGuarded(pugi::xml_node ARequest, int64_t ASessionID) {
  try {
    return Route(ARequest, ASessionID);
  } catch (const EServerRefusal& E) {
    return ErrorAnswer(E.Error());
  } catch (const Exception& E) {
    return ErrorAnswer(TServerErrorDoc{500, std::string("Ошибка сервера: ") + E.what()});
  } catch (const std::exception& E) {
    return ErrorAnswer(TServerErrorDoc{500, std::string("Ошибка сервера: ") + E.what()});
  }
}

// The sub-tasks run in order; the first failure ends the run, so the result lists
// the completed sub-tasks and the failed one. A plain-text failure answers the
// whole request.
std::string TTaskDispatcher::RunTask(pugi::xml_node ATask, int64_t ASessionID) {
  // The codes come from the TASK and hold for all its direct sub-tasks; ignore_exception children
  // inside a sub-task are not read here, unless it is a TASK itself.
  std::set<std::string> Ignored = IgnoredCodes(ATask);
  pugi::xml_document Doc;
  pugi::xml_node Results = Doc.append_child("TASK");
  for (pugi::xml_node Sub = ATask.first_child(); Sub; Sub = Sub.next_sibling()) {
    if (IsIgnoreElement(Sub)) continue;
    std::string Answer = Run(Sub, ASessionID, Ignored);
    // The results gathered so far are dropped, but what the earlier sub-tasks did stays done.
    if (IsFailureAnswer(Answer) && Answer.rfind("error:", 0) != 0) return Answer;
    AddSubResult(Results, Sub, Answer);
    if (IsFailureAnswer(Answer)) break;
  }
  return Serialise(Results);
}

std::string TTaskDispatcher::Route(pugi::xml_node ARequest, int64_t ASessionID) {
  std::string Name = ARequest.name();
  if (Name == "SESSIONPROVIDER")
    return HandleSessionDocument(FSessions, ARequest, ASessionID, FOptions.SessionOverwrite);
  if (Name == "CLIENTUPDATE") return FClientUpdate.Handle(ARequest);
  if (Name == "ECHO") return EchoAnswer(ARequest);
  // RunGuarded turns this into an error answer, so within a TASK an unknown sub-task is reported
  // as the failed one.
  throw EServerRefusal(BadRequestCode, "Неизвестный запрос: " + Name);
}
