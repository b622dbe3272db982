#include "NServerExec.h"

#include <sstream>

#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "jobs/NServerResult.h"
#include "ui/UserInteraction.h"

// What one run of a task keeps: the task's result procedure and the status window.
struct TNServerTaskRunState {
  TNServerTaskResultProc ResultProc;
  IStatusFormPtr StatusForm;
};

namespace {

using TRunStatePtr = std::shared_ptr<TNServerTaskRunState>;

void HideStatus(TNServerTaskRunState& AState) {
  if (AState.StatusForm) AState.StatusForm->Hide();
}

// Shows the window again for a repetition; otherwise closes and releases it.
void EndStatus(TNServerTaskRunState& AState, bool ARedo) {
  if (!AState.StatusForm) return;
  if (ARedo) {
    AState.StatusForm->Show();
    return;
  }
  IStatusFormPtr Form = std::move(AState.StatusForm);
  Form->Close();
}

void ShowStatus(TNServerTaskRunState& AState, const TNServerJobStatus& AStatus) {
  IStatusFormPtr Form = AState.StatusForm;
  if (!Form) return;
  Form->SetInfo(AStatus.globalTaskName);
  bool Progress = AStatus.globalWorkAmount > 1;
  Form->SetProgressMode(Progress);
  if (!Progress) return;
  Form->SetMax(AStatus.globalWorkAmount);
  Form->SetPosition(AStatus.globalCompletionStatus);
}

// Around a procedure that sees the end of a run: the window is hidden meanwhile and
// shown again or closed afterwards, also when the procedure raises.
template <typename TProc>
void WithStatusHidden(TNServerTaskRunState& AState, bool& ARedo, TProc AProc) {
  HideStatus(AState);
  try {
    AProc();
  } catch (...) {
    EndStatus(AState, ARedo);
    throw;
  }
  EndStatus(AState, ARedo);
}

// The job result procedure of a checked run: the result check, the task's result
// procedure, then the handlers for an error that nobody has dealt with.
TNServerJobResultProc CheckedResultProc(const TRunStatePtr& AState) {
  return [AState](const INServerJobPtr& AJob, bool& ARedo) {
    WithStatusHidden(*AState, ARedo, [&] {
      INServerErrorPtr Error;
      CheckJobResult(AJob, Error);
      if (AState->ResultProc) AState->ResultProc(AJob, Error, ARedo);
      if (!ARedo && Error && !Error->GetHandled()) Error->Handle(AJob, ARedo, true);
    });
  };
}

int StatusFormFlags(uint8_t AFlags) {
  return ((AFlags & tfCancelButton) ? sfCancelButton : 0) | ((AFlags & tfHideButton) ? sfHideButton : 0);
}

}  // namespace

std::string TNServerTask::GetXML() { return NodeXMLText(FDoc.Node); }

Variant TNServerTask::GetAttribute(const std::string& AName) {
  Variant Value;
  FindAttribute(FDoc.Node, AName, Value);
  return Value;
}

void TNServerTask::SetAttribute(const std::string& AName, const Variant& AValue) {
  pugi::xml_attribute Attribute = FDoc.Node.attribute(AName.c_str());
  if (!Attribute) Attribute = FDoc.Node.append_attribute(AName.c_str());
  Attribute.set_value(VarToStr(AValue).c_str());
}

Variant TNServerTask::GetChildValue(const std::string& AName) { return GetChildCData(FDoc.Node, AName); }

void TNServerTask::SetChildValue(const std::string& AName, const Variant& AValue) {
  SetChildCData(FDoc.Node, AName, AValue);
}

void TNServerTask::Run(bool AWait, uint8_t AFlags, INServerJobPtr& AJob,
                       const std::shared_ptr<TNServerTaskRunState>& AState, TNServerJobResultProc AJobResultProc) {
  FServer->ExecJob(FDoc, AWait, std::move(AJobResultProc), AJob);
  if (!AJob->IsRunning() || !(AFlags & tfStatusWindow)) return;
  AJob->SetStatusProc([AState](const TNServerJobStatus& AStatus) { ShowStatus(*AState, AStatus); });
  IStatusFormPtr Form = UserInteraction().CreateStatusForm(StatusFormFlags(AFlags));
  AState->StatusForm = Form;
  if (!(AFlags & tfModal)) {
    Form->Show();  // closed by the job's end
    return;
  }
  if (Form->ShowModal() == mrCancel) AJob->Cancel();
  // "Скрыть" (or the job's end) closed the window: the job goes on without one.
  AState->StatusForm.reset();
}

void TNServerTask::Exec(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerTaskResultProc AProc) {
  auto State = std::make_shared<TNServerTaskRunState>();
  State->ResultProc = std::move(AProc);
  Run(AWait, AFlags, AJob, State, CheckedResultProc(State));
}

void TNServerTask::ExecWithData(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerResultDataProc AProc) {
  Exec(AWait, AFlags, AJob, [AProc](const INServerJobPtr& AResultJob, const INServerErrorPtr& AError, bool&) {
    if (AProc) AProc(AResultJob->GetResultData(), AError);
  });
}

void TNServerTask::Exec(bool AWait, uint8_t AFlags, std::string& AResultData) {
  auto Result = std::make_shared<std::string>();
  INServerJobPtr Job;
  // Keeps the result text as the data procedure of ExecWithData would; the job is
  // this call's own, so the text is taken out of it rather than copied (answers may
  // be large).
  Exec(AWait, AFlags, Job, [Result](const INServerJobPtr& AResultJob, const INServerErrorPtr&, bool&) {
    *Result = AResultJob->TakeResultData();
  });
  AResultData = std::move(*Result);
}

std::string TNServerTask::ExecData(bool AWait, uint8_t AFlags) {
  std::string Result;
  Exec(AWait, AFlags, Result);
  return Result;
}

void TNServerTask::Exec(bool AWait, TNServerTaskResultProc AProc, INServerJobPtr& AJob) {
  Exec(AWait, DefaultTaskFlags, AJob, std::move(AProc));
}

void TNServerTask::ExecWithData(bool AWait, TNServerResultDataProc AProc, INServerJobPtr& AJob) {
  ExecWithData(AWait, DefaultTaskFlags, AJob, std::move(AProc));
}

void TNServerTask::ExecWithData(bool AWait, TNServerResultDataProc AProc) {
  INServerJobPtr Job;
  ExecWithData(AWait, DefaultTaskFlags, Job, std::move(AProc));
}

void TNServerTask::Execute(std::string& AResultData) { Exec(true, DefaultTaskFlags, AResultData); }

std::string TNServerTask::ExecuteData() { return ExecData(true, DefaultTaskFlags); }

TXMLRoot TNServerTask::ExecuteXML() { return LoadXMLRoot(ExecuteData()); }

void TNServerTask::ExecJob(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerJobResultProc AProc) {
  auto State = std::make_shared<TNServerTaskRunState>();
  Run(AWait, AFlags, AJob, State, [State, AProc](const INServerJobPtr& AResultJob, bool& ARedo) {
    WithStatusHidden(*State, ARedo, [&] {
      if (AProc) AProc(AResultJob, ARedo);
    });
  });
}

INServerTaskPtr GetNServerTaskIntf(INServerSession& AServer, const TXMLRoot& ADoc) {
  return std::make_shared<TNServerTask>(AServer, ADoc);
}

INServerTaskPtr GetNServerTaskIntf(INServerSession& AServer, int AProcType, const std::string& AName,
                                   const std::string& AAction) {
  TXMLRoot Doc;
  if (AProcType == ProcTypeElement) {
    Doc = NewXMLRoot(UpperCase(AName));
  } else if (AProcType == ProcTypeReference) {
    Doc = NewXMLRoot("REFERENCE");
    Doc.Node.append_attribute("ref_name") = AName.c_str();
  } else {
    throw Exception("GetNServerTaskIntf: Invalid ProcType!");
  }
  if (!AAction.empty()) Doc.Node.append_attribute("action") = AAction.c_str();
  return GetNServerTaskIntf(AServer, Doc);
}
