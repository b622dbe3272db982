/*
 * Plays the server's side of a session in-process and sets up the surroundings in which a test
 * drives it. A request is written to the trace, shown to the test's hook and then answered from
 * the front of the queue for its kind. The connection and the clock write to the same trace, so
 * requests and pauses stand in one order. The fixture installs its services before the session
 * begins and takes them down after the session has ended and its queued steps have run.
 */
#include "ServerTestSupport.h"

#include <chrono>

#include "common/RunLog.h"
#include "jobs/NServerResult.h"
#include "ui/Application.h"
#include "ui/MainThreadDispatch.h"

void TEventTrace::Add(const std::string& AEvent) {
  std::lock_guard<std::mutex> Guard(FLock);
  FEvents.push_back(AEvent);
}

std::vector<std::string> TEventTrace::Events() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FEvents;
}

// Filters the copy that Events gives, so the lock is not held during the search. An rfind from
// position 0 can match only at the start: "job " finds "job x" but not "a job x".
std::vector<std::string> TEventTrace::Matching(const std::string& APrefix) const {
  std::vector<std::string> Result;
  for (const std::string& Event : Events())
    if (Event.rfind(APrefix, 0) == 0) Result.push_back(Event);
  return Result;
}

size_t TEventTrace::Count() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FEvents.size();
}

void TScriptedConnection::Queue(std::deque<TScriptedAnswer>& AQueue, TScriptedAnswer AAnswer) {
  std::lock_guard<std::mutex> Guard(FLock);
  AQueue.push_back(std::move(AAnswer));
}

// The event is traced first, so a request that then fails for want of an answer still shows.
// OnRequest runs without FLock held, which lets the hook queue the answer to the very request it
// is told of.
Variant TScriptedConnection::Next(std::deque<TScriptedAnswer>& AQueue, const std::string& AEvent) {
  Trace->Add(AEvent);
  if (OnRequest) OnRequest(AEvent);
  TScriptedAnswer Answer;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (AQueue.empty()) throw Exception("no scripted answer for " + AEvent);
    Answer = std::move(AQueue.front());
    AQueue.pop_front();
  }
  // The answer has already left the queue, so a scripted failure is raised once and the next
  // request gets the next answer.
  if (Answer.Failure) std::rethrow_exception(Answer.Failure);
  return Answer.Data;
}

void TScriptedConnection::Connect(const std::string& AUserName, bool ACertMode) {
  Trace->Add("connect " + AUserName + (ACertMode ? " 1" : " 0"));
  if (FailConnect) throw Exception("connect failed");
}

void TScriptedConnection::Disconnect() {
  Trace->Add("disconnect");
  if (FailDisconnect) throw Exception("disconnect failed");
}

void TScriptedConnection::SetSessionID(int64_t ASessionID) { Trace->Add("session " + std::to_string(ASessionID)); }

void TScriptedConnection::BeforeClose() { Trace->Add("beforeclose"); }

void TScriptedConnection::ProcessJob(const std::string& ATask, bool ACompress, std::string& AResult) {
  {
    // Both lists grow under one lock, so equal indexes in them belong to the same job even when
    // threads send at once. The job is recorded before Next, and so is kept when the answer is a
    // failure.
    std::lock_guard<std::mutex> Guard(FLock);
    FSentJobs.push_back(ATask);
    FSentCompress.push_back(ACompress);
  }
  AResult = VarToStr(Next(FJobs, "job " + ATask));
}

int TScriptedConnection::StartJob(const std::string& ATask) {
  Trace->Add("start " + ATask);
  throw Exception("StartJob is not scripted");
}

bool TScriptedConnection::CancelJob(int AJobID) {
  Trace->Add("cancel " + std::to_string(AJobID));
  return true;
}

void TScriptedConnection::GetJobStatus(int AJobID, Variant& AData) {
  AData = Next(FStatuses, "status " + std::to_string(AJobID));
}

void TScriptedConnection::FetchJob(int AJobID, std::string& AResult) {
  AResult = VarToStr(Next(FFetches, "fetch " + std::to_string(AJobID)));
}

void TScriptedConnection::GetMetadata(const std::string& AProviderName, Variant& AData) {
  AData = Next(FMetadata, "metadata " + AProviderName);
}

std::vector<std::string> TScriptedConnection::SentJobs() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FSentJobs;
}

std::vector<bool> TScriptedConnection::SentCompressFlags() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FSentCompress;
}

// The amounts appear in the reverse of the parameter order: StatusText(3, 10) gives
// global_work_amount="10" and global_completion_status="3". The task name is inserted as it is, so
// it must already be valid inside an XML attribute.
std::string StatusText(int ADone, int ATotal, const std::string& ATaskName) {
  return "<s><status global_work_amount=\"" + std::to_string(ATotal) + "\" global_completion_status=\"" +
         std::to_string(ADone) + "\" global_task_name=\"" + ATaskName +
         "\" local_work_amount=\"0\" local_completion_status=\"0\" local_task_name=\"\"/></s>";
}

void TServerTest::SetUp() {
  FPreviousLogFolder = LogFolder;
  LogFolder = LogDir.Path() + "/";
  Interaction = std::make_shared<TScriptedInteraction>();
  InstallUserInteraction(Interaction);
  Pool = std::make_shared<TStdThreadPool>();
  // The services replaced here are kept for TearDown to put back.
  FPreviousServices =
      InstallJobServices({Pool, std::make_shared<TApplicationDispatcher>(), std::make_shared<TRecordingClock>(Trace)});
  TNServerErrorHandlers::Clear();
  Connection = std::make_shared<TScriptedConnection>(Trace);
  Server.Init(Connection);
}

void TServerTest::TearDown() {
  // The session ends while the test's services are still installed, and the events it leaves
  // behind are handled before those services are replaced.
  Server.Done();
  Application().ProcessMessages();  // completion steps still queued
  InstallJobServices(FPreviousServices);
  Pool.reset();  // waits for the pool's threads
  TNServerErrorHandlers::Clear();
  InstallUserInteraction(nullptr);
  LogFolder = FPreviousLogFolder;
}

// The condition is tested before the deadline, so one that already holds succeeds without handling
// an event. The deadline is looked at only between calls of HandleMessage; a handler that blocks
// delays the false result.
bool TServerTest::PumpUntil(const std::function<bool()>& ACondition) {
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    Application().HandleMessage(10);
  }
  return true;
}
