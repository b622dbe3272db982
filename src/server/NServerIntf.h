// The interfaces of the server connection layer: the transport (INServerConnection),
// the session as jobs see it (INServerSession), a job (INServerJob) and a server
// error found in a job's result (INServerError), with the job status record and the
// procedure types that pass between them. Transports, jobs and errors are
// reference-counted through std::shared_ptr; a session is a plain object owned by its
// creator. Which thread may call what is said at each interface. Header only: the
// job layer builds on these without linking the session.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Variants.h"
#include "common/XMLUtils.h"
#include "jobs/NError.h"

class INServerJob;
class INServerError;
using INServerJobPtr = std::shared_ptr<INServerJob>;
using INServerErrorPtr = std::shared_ptr<INServerError>;
using TNServerErrorList = std::vector<INServerErrorPtr>;

// The transport to the application server (HTTP or CORBA). The session holds the
// only lasting reference. Job requests (ProcessJob, GetJobStatus, FetchJob,
// CancelJob) may overlap: pool threads send them while the main thread sends others.
class INServerConnection {
 public:
  static constexpr const char* IID = "{3C265B71-0E2C-4F0D-B7CF-026F738B7B93}";
  virtual ~INServerConnection() = default;
  // "HTTP" or "CORBA".
  virtual std::string GetConnectionMode() = 0;
  virtual void Connect(const std::string& AUserName, bool ACertMode) = 0;
  virtual void Disconnect() = 0;
  virtual void SetSessionID(int64_t ASessionID) = 0;
  virtual void BeforeClose() = 0;
  virtual void ProcessJob(const std::string& ATask, bool ACompress, std::string& AResult) = 0;
  virtual int StartJob(const std::string& ATask) = 0;
  virtual bool CancelJob(int AJobID) = 0;
  // A status document (text) or an array of the six status values.
  virtual void GetJobStatus(int AJobID, Variant& AData) = 0;
  virtual void FetchJob(int AJobID, std::string& AResult) = 0;
  // A metadata document (text) or arrays of field descriptions.
  virtual void GetMetadata(const std::string& AProviderName, Variant& AData) = 0;
};
using INServerConnectionPtr = std::shared_ptr<INServerConnection>;

// The polled status of a background job.
struct TNServerJobStatus {
  int globalWorkAmount = 0;
  int globalCompletionStatus = 0;
  std::string globalTaskName;
  int localWorkAmount = 0;
  int localCompletionStatus = 0;
  std::string localTaskName;
};

// All work done; a status of 0 of 0 counts as done.
inline bool IsJobFinished(const TNServerJobStatus& AStatus) {
  return AStatus.globalCompletionStatus >= AStatus.globalWorkAmount;
}

// Receives each polled status, on the main thread.
using TNServerJobStatusProc = std::function<void(const TNServerJobStatus& AStatus)>;
// Called when a run of a job has ended; setting ARedo runs the job again.
using TNServerJobResultProc = std::function<void(const INServerJobPtr& AJob, bool& ARedo)>;
// A handler of server errors; setting ARedo asks that the job be run again.
using TNServerResultHandlerProc =
    std::function<void(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo)>;

// The session with the application server, as far as jobs, tasks and result
// handlers use it: the job requests that a job sends, the start of a job for a task
// element, the compression flag that a job puts into its task, and the interactive
// lock around a question. TNServer (server/NServerMain.h) implements it; a job or
// task refers to its session without owning it. The job requests may come from pool
// threads; the rest belongs to the main thread.
class INServerSession {
 public:
  virtual ~INServerSession() = default;

  // Raises Exception "Server connection is not initialized" without a transport.
  virtual void CheckInit() const = 0;
  // True while a login has opened the session.
  virtual bool Active() const = 0;
  // Whether tasks ask the server to pack its answers ("zip_result").
  virtual bool ServerCompression() const = 0;

  // The interactive lock: AcquireInteractive takes it only when nobody holds it, and
  // EnableInteractive gives it back.
  virtual bool AcquireInteractive() = 0;
  virtual void EnableInteractive() = 0;

  // Job requests, passed on to the transport.
  virtual void ProcessJob(const std::string& ATask, std::string& AData) = 0;
  virtual bool CancelJob(int AJobID) = 0;
  virtual void GetJobStatus(int AJobID, TNServerJobStatus& AData) = 0;
  virtual void FetchJob(int AJobID, std::string& AData) = 0;
  // Creates a job with flags 1 (started on the caller) for the task element and runs
  // it; AJob receives the job.
  virtual void ExecJob(const TXMLRoot& ADoc, bool AWait, TNServerJobResultProc AResultProc, INServerJobPtr& AJob) = 0;
};

// One request to the application server, answered at once or run on the server in
// the background and polled from a pool thread. Exec, Wait, Cancel and the accessors
// belong to the main thread (or the thread that runs the job); GetJobID and
// IsRunning may be asked from any thread.
class INServerJob {
 public:
  virtual ~INServerJob() = default;
  virtual INServerSession& GetServer() = 0;
  // The task element that is sent, with the document that owns it.
  virtual TXMLRoot GetTaskDoc() = 0;
  virtual void SetTaskDoc(const TXMLRoot& ATaskDoc) = 0;
  // A pool task polls the job (from the start of polling until its work has ended).
  virtual bool IsRunning() = 0;
  virtual std::string GetResultData() = 0;
  // Replaces the result text; a text moved in is taken over, not copied.
  virtual void SetResultData(std::string AData) = 0;
  // Gives the result text and leaves the job's empty, so that a reader which keeps
  // the text (answers may be large) takes it without a copy.
  virtual std::string TakeResultData() = 0;
  virtual TNServerJobStatusProc GetStatusProc() = 0;
  virtual void SetStatusProc(TNServerJobStatusProc AProc) = 0;
  // Kept for callers; the job itself adds nothing to it.
  virtual TNServerErrorList& GetErrorList() = 0;
  // Runs the job; with AWait the call returns when the job has ended.
  virtual void Exec(bool AWait, TNServerJobResultProc AResultProc) = 0;
  // Blocks without handling the main thread's events, so a job with a status
  // procedure must not be waited for on the main thread.
  virtual void Wait() = 0;
  // Asks the server to cancel the job and marks the pool task cancelled.
  virtual void Cancel() = 0;
  // The server's job number; -1 when none.
  virtual int GetJobID() = 0;
};

// A server error found in a job's result. Built, handled and raised on the thread that
// runs the job's result procedure.
class INServerError {
 public:
  virtual ~INServerError() = default;
  // "error:", "exception:" or "NERIM-".
  virtual std::string GetSourceType() = 0;
  virtual std::string GetSourceData() = 0;
  virtual std::string GetMessage() = 0;
  virtual std::string GetExInfo() = 0;
  virtual std::string GetParams() = 0;
  virtual int GetCode() = 0;
  virtual bool GetIgnorable() = 0;
  virtual bool HasIgnoreParams() = 0;
  virtual int GetIgnoreParamCount() = 0;
  virtual std::string GetIgnoreParamCode(int AIndex) = 0;
  virtual std::string GetIgnoreParamValue(int AIndex) = 0;
  // The error document of an "error:" result; empty for the other sources.
  virtual std::string GetErrorDocument() = 0;
  virtual bool GetHandled() = 0;
  virtual void SetHandled(bool AValue) = 0;
  // Appends ignore_exception elements to the job's task element.
  virtual void AssignIgnoreParams(const INServerJobPtr& AJob, bool ACodesOnly) = 0;
  virtual ENError CreateException() = 0;
  [[noreturn]] virtual void RaiseException() = 0;
  // A handled error ends in the silent abort (EAbort); otherwise RaiseException.
  [[noreturn]] virtual void RaiseUnlessHandled() = 0;
  // Nothing for no exception; raises it when the error is not handled; otherwise drops
  // it and raises the silent abort.
  virtual void CheckException(std::exception_ptr& AException) = 0;
  // Offers the error to the registered handlers; then, with ARaise and no repetition
  // asked for, RaiseUnlessHandled.
  virtual void Handle(const INServerJobPtr& AJob, bool& ARedo, bool ARaise) = 0;
};
