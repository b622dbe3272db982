#include "NServerJobs.h"

#include <atomic>
#include <functional>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/NXMLUtils.h"
#include "common/TrustCode.h"
#include "jobs/NError.h"

// The pool task of a background job: keeps the job alive while it exists and knows
// the server's job number (-1 until the task itself has started the job).
class TNServerJobThreadTask : public TThreadPoolTask {
 public:
  TNServerJobThreadTask(std::shared_ptr<TNServerJob> AJob, bool AWait, int AJobID)
      : FJob(std::move(AJob)), FJob_ID(AJobID), FWait(AWait) {}

  int JobID() const { return FJob_ID.load(); }
  void SetJobID(int AJobID) { FJob_ID.store(AJobID); }

 protected:
  void Execute() override { FJob->DoRun(*this); }
  void ProcessCompleteEvents() override;

 private:
  std::shared_ptr<TNServerJob> FJob;
  std::atomic<int> FJob_ID;
  bool FWait;
};

namespace {

void SetAttribute(pugi::xml_node ANode, const char* AName, const std::string& AValue) {
  pugi::xml_attribute Attribute = ANode.attribute(AName);
  if (!Attribute) Attribute = ANode.append_attribute(AName);
  Attribute.set_value(AValue.c_str());
}

std::string DocumentText(const pugi::xml_document& ADocument) {
  std::ostringstream Out;
  ADocument.save(Out, "", pugi::format_raw);
  return Out.str();
}

bool StartsWith(const std::string& AText, const char* APrefix) { return AText.rfind(APrefix, 0) == 0; }

// Clears the job's pool task however the work ends.
class TThreadTaskRelease {
 public:
  TThreadTaskRelease(std::function<void()> ARelease) : FRelease(std::move(ARelease)) {}
  ~TThreadTaskRelease() { FRelease(); }

 private:
  std::function<void()> FRelease;
};

}  // namespace

void TNServerJobThreadTask::ProcessCompleteEvents() {
  // The task lets go of the job; a queued step holds its own reference.
  std::shared_ptr<TNServerJob> Job = std::move(FJob);
  // A caller that waits reports the run itself.
  if (FWait) return;
  if (std::exception_ptr Escaped = EscapedException())
    Job->FMainThread->Queue([Escaped] { std::rethrow_exception(Escaped); });
  else
    Job->FMainThread->Queue([Job] { Job->Complete(); });
}

void PrepareJobTask(INServerSession& AServer, pugi::xml_node ATask, bool AWait) {
  if (!AWait && !ATask.attribute("timeout")) SetAttribute(ATask, "timeout", BackgroundJobTimeout);
  SetAttribute(ATask, "TRUST_CODE", TaskTrustCode(ATask));
  SetAttribute(ATask, "zip_result", AServer.ServerCompression() ? "1" : "0");
}

std::string WaitedJobText(INServerSession& AServer, const std::string& ARequest) {
  TXMLRoot Task = LoadXMLRoot(ARequest);
  PrepareJobTask(AServer, Task.Node, true);
  return NodeXMLText(Task.Node);
}

INServerJobPtr CreateServerJob(INServerSession& AServer, const TXMLRoot& ATaskDoc, int AFlags) {
  return std::make_shared<TNServerJob>(AServer, ATaskDoc, AFlags);
}

std::string ExceptionResultText(const std::exception& AError) {
  std::string Message = AError.what();
  if (StartsWith(Message, "NERIM-")) return Message;
  TXMLRoot Document = NewXMLRoot("ERROR");
  if (auto* Error = dynamic_cast<const ENError*>(&AError)) Document.Node.append_attribute("code") = Error->Code();
  SetChildCData(Document.Node, "MESSAGE", Message);
  return "exception:" + DocumentText(*Document.Document);
}

TNServerJob::TNServerJob(INServerSession& AServer, const TXMLRoot& ATaskDoc, int AFlags)
    : FServer(&AServer), FTaskDoc(ATaskDoc), FFlags(AFlags) {
  TJobServices Services = JobServices();
  FMainThread = Services.MainThread;
  FClock = Services.Clock;
}

bool TNServerJob::IsRunning() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FThreadTask != nullptr;
}

std::string TNServerJob::GetResultData() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FResultData;
}

void TNServerJob::SetResultData(std::string AData) {
  std::lock_guard<std::mutex> Guard(FLock);
  FResultData = std::move(AData);
}

std::string TNServerJob::TakeResultData() {
  std::lock_guard<std::mutex> Guard(FLock);
  return std::exchange(FResultData, std::string());
}

TNServerJobStatusProc TNServerJob::GetStatusProc() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FStatusProc;
}

void TNServerJob::SetStatusProc(TNServerJobStatusProc AProc) {
  std::lock_guard<std::mutex> Guard(FLock);
  FStatusProc = std::move(AProc);
}

std::shared_ptr<TNServerJobThreadTask> TNServerJob::ThreadTask() {
  std::lock_guard<std::mutex> Guard(FLock);
  return FThreadTask;
}

void TNServerJob::ClearThreadTask(const TNServerJobThreadTask* ATask) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FThreadTask.get() == ATask) FThreadTask.reset();
}

void TNServerJob::Exec(bool AWait, TNServerJobResultProc AResultProc) {
  FResultProc = std::move(AResultProc);
  PrepareJobTask(*FServer, FTaskDoc.Node, AWait);
  RunLoop(AWait);
}

void TNServerJob::RunLoop(bool AWait) {
  bool Redo;
  do {
    Redo = false;
    bool InBackground = Start(AWait);
    // A background run reports through its completion step, exactly once.
    if ((!InBackground || AWait) && FResultProc) FResultProc(shared_from_this(), Redo);
  } while (Redo);
}

bool TNServerJob::Start(bool AWait) {
  FServer->CheckInit();
  std::shared_ptr<TNServerJobThreadTask> Task;
  if (AWait || (FFlags & JobStartsOnCaller)) {
    SetResultData("");
    int JobID = StartOnServer();
    if (JobID >= 0) Task = std::make_shared<TNServerJobThreadTask>(shared_from_this(), AWait, JobID);
  } else {
    Task = std::make_shared<TNServerJobThreadTask>(shared_from_this(), AWait, -1);
  }
  if (!Task) return false;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FThreadTask = Task;
  }
  JobServices().Pool->Start(Task);
  if (AWait) {
    Task->Wait();
    ClearThreadTask(Task.get());
    if (std::exception_ptr Escaped = Task->EscapedException()) std::rethrow_exception(Escaped);
  }
  return true;
}

int TNServerJob::StartOnServer() {
  try {
    std::string Answer;
    FServer->ProcessJob(NodeXMLText(FTaskDoc.Node), Answer);
    int JobID = StartsWith(Answer, JobStartedPrefix)
                    ? StrToInt(Answer.substr(std::char_traits<char>::length(JobStartedPrefix)))
                    : -1;
    SetResultData(std::move(Answer));
    return JobID;
  } catch (const ERunStopped&) {
    throw;  // the end of the session is no failure of the job: the caller stops
  } catch (const std::exception& E) {
    // The failure becomes the result, which the result check turns into an error.
    SetResultData(ExceptionResultText(E));
    return -1;
  }
}

void TNServerJob::DoRun(TNServerJobThreadTask& ATask) {
  // The XML library needs no set-up per thread, so there is nothing to initialise.
  TThreadTaskRelease Release([this, &ATask] { ClearThreadTask(&ATask); });
  if (ATask.JobID() == -1) {
    SetResultData("");
    ATask.SetJobID(StartOnServer());
  }
  if (ATask.JobID() >= 0) Poll(ATask.JobID());
}

void TNServerJob::Poll(int AJobID) {
  size_t Pause = 0;
  try {
    for (;;) {
      TNServerJobStatus Status;
      FServer->GetJobStatus(AJobID, Status);
      ReportStatus(Status);
      if (IsJobFinished(Status)) {
        SetResultData("");
        std::string Result;
        FServer->FetchJob(AJobID, Result);
        SetResultData(std::move(Result));
        return;
      }
      FClock->Sleep(JobPollPauses[Pause]);
      if (Pause + 1 < std::size(JobPollPauses)) ++Pause;
    }
  } catch (const ERunStopped&) {
    throw;  // the end of the session is no failure of the job: the caller stops
  } catch (const std::exception& E) {
    // Polling ends; the failure becomes the result.
    SetResultData(ExceptionResultText(E));
  }
}

void TNServerJob::ReportStatus(const TNServerJobStatus& AStatus) {
  TNServerJobStatusProc Proc = GetStatusProc();
  // On the main thread, and the pool thread waits, so the record is not changed
  // while the procedure reads it.
  if (Proc) FMainThread->RunBlocking([&Proc, &AStatus] { Proc(AStatus); });
}

void TNServerJob::Complete() {
  bool Redo = false;
  if (FResultProc) FResultProc(shared_from_this(), Redo);
  if (Redo) RunLoop(false);
}

void TNServerJob::Wait() {
  std::shared_ptr<TNServerJobThreadTask> Task = ThreadTask();  // held while waiting
  if (!Task) return;
  Task->Wait();
  ClearThreadTask(Task.get());
}

void TNServerJob::Cancel() {
  std::shared_ptr<TNServerJobThreadTask> Task = ThreadTask();
  if (!Task) return;
  // A task that has not yet started the job on the server has no number to cancel.
  if (Task->JobID() >= 0) FServer->CancelJob(Task->JobID());
  Task->Cancel();
}

int TNServerJob::GetJobID() {
  std::shared_ptr<TNServerJobThreadTask> Task = ThreadTask();
  return Task ? Task->JobID() : -1;
}
