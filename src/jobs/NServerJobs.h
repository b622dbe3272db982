// Server jobs: a request sent through the session that the server answers at once
// or runs in the background, in which case a pool task polls its status with growing
// pauses, passes each status to the main thread and fetches the result. A job is
// owned through INServerJobPtr by its caller, its pool task and its queued
// completion step. Exec, Wait and Cancel run on the main thread (or the thread that
// waits for the job); the polling runs on a pool thread.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "jobs/JobServices.h"
#include "server/NServerIntf.h"

// Job flag: the job is started on the calling thread (the pool task only polls).
enum : int { JobStartsOnCaller = 1 };

// The answer that announces a background job; its number follows.
inline constexpr const char* JobStartedPrefix = "job started:";
// Pauses between status polls, in milliseconds; the last one repeats. The first
// poll follows the start without a pause.
inline constexpr int JobPollPauses[] = {100, 500, 1000, 2000, 4000, 8000, 16000, 30000};
// The "timeout" that a job which the caller does not wait for asks of the server.
inline constexpr const char* BackgroundJobTimeout = "1000";

// Gives the task element what a job adds before it sends it: the "timeout" of a job
// that the caller does not wait for, TRUST_CODE and zip_result.
void PrepareJobTask(INServerSession& AServer, pugi::xml_node ATask, bool AWait);
// The text that a waited job of the request text sends through the session (what
// ExecRequestText sends for it), so that the answer may be asked for ahead of time.
std::string WaitedJobText(INServerSession& AServer, const std::string& ARequest);

// A new job for the session and the task element.
INServerJobPtr CreateServerJob(INServerSession& AServer, const TXMLRoot& ATaskDoc, int AFlags);

// The result text of an exception caught while a job starts, polls or fetches: the
// message itself when it begins with "NERIM-", otherwise "exception:" and an ERROR
// document with the message (and the code of an ENError).
std::string ExceptionResultText(const std::exception& AError);

class TNServerJobThreadTask;

class TNServerJob : public INServerJob, public std::enable_shared_from_this<TNServerJob> {
 public:
  TNServerJob(INServerSession& AServer, const TXMLRoot& ATaskDoc, int AFlags);

  INServerSession& GetServer() override { return *FServer; }
  TXMLRoot GetTaskDoc() override { return FTaskDoc; }
  void SetTaskDoc(const TXMLRoot& ATaskDoc) override { FTaskDoc = ATaskDoc; }
  bool IsRunning() override;
  std::string GetResultData() override;
  void SetResultData(std::string AData) override;
  std::string TakeResultData() override;
  TNServerJobStatusProc GetStatusProc() override;
  void SetStatusProc(TNServerJobStatusProc AProc) override;
  TNServerErrorList& GetErrorList() override { return FErrorList; }
  void Exec(bool AWait, TNServerJobResultProc AResultProc) override;
  void Wait() override;
  void Cancel() override;
  int GetJobID() override;

  int Flags() const { return FFlags; }

 private:
  friend class TNServerJobThreadTask;

  void RunLoop(bool AWait);
  // Gives true when a pool task was started.
  bool Start(bool AWait);
  // Sends the task element; gives the job number, -1 when the answer is final.
  int StartOnServer();
  // The work of the pool task.
  void DoRun(TNServerJobThreadTask& ATask);
  void Poll(int AJobID);
  void ReportStatus(const TNServerJobStatus& AStatus);
  // The completion step of a background run, on the main thread.
  void Complete();
  std::shared_ptr<TNServerJobThreadTask> ThreadTask();
  void ClearThreadTask(const TNServerJobThreadTask* ATask);

  INServerSession* FServer;
  TXMLRoot FTaskDoc;
  TNServerJobResultProc FResultProc;
  int FFlags;
  TNServerErrorList FErrorList;
  std::shared_ptr<IMainThreadDispatcher> FMainThread;
  std::shared_ptr<IClock> FClock;
  // Shared with the pool thread.
  std::mutex FLock;
  std::string FResultData;                             // guarded by FLock
  TNServerJobStatusProc FStatusProc;                   // guarded by FLock
  std::shared_ptr<TNServerJobThreadTask> FThreadTask;  // guarded by FLock
};
