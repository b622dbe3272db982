// Server tasks: a task element and a session together with the ways to run them as
// a job, adding a status window while the job runs in the background, the check of
// the result for server errors and the handling of those errors (which may repeat
// the job or raise the error). A task is owned through INServerTaskPtr; each run
// keeps its own state for as long as its job holds its procedures. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Variants.h"
#include "server/NServerIntf.h"

// The task's result procedure: the job, the error found in its result (may be
// absent), and ARedo to run the job again.
using TNServerTaskResultProc =
    std::function<void(const INServerJobPtr& AJob, const INServerErrorPtr& AError, bool& ARedo)>;
// Receives the job's result text and the error (may be absent).
using TNServerResultDataProc = std::function<void(const std::string& AResultData, const INServerErrorPtr& AError)>;

// Task flags, one byte.
enum : uint8_t {
  tfStatusWindow = 16,  // a status window while the job runs in the background
  tfModal = 32,         // the status window is modal: Exec returns when it closes
  tfCancelButton = 64,  // the window shows "Отмена"
  tfHideButton = 128,   // the window shows "Скрыть"
  DefaultTaskFlags = 240
};

// Proc types of GetNServerTaskIntf.
enum : int {
  ProcTypeElement = 1,   // an element named by the name in upper case
  ProcTypeReference = 2  // an element REFERENCE with "ref_name" = the name
};

class INServerTask {
 public:
  static constexpr const char* IID = "{12950A17-2D55-4ACA-A9DB-7538B64A9D0A}";
  virtual ~INServerTask() = default;
  virtual INServerSession& GetServer() = 0;
  virtual TXMLRoot GetDoc() = 0;
  virtual std::string GetXML() = 0;
  // Null when the attribute is missing.
  virtual Variant GetAttribute(const std::string& AName) = 0;
  virtual void SetAttribute(const std::string& AName, const Variant& AValue) = 0;
  virtual Variant GetChildValue(const std::string& AName) = 0;
  virtual void SetChildValue(const std::string& AName, const Variant& AValue) = 0;

  virtual void Exec(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerTaskResultProc AProc) = 0;
  virtual void ExecWithData(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerResultDataProc AProc) = 0;
  virtual void Exec(bool AWait, uint8_t AFlags, std::string& AResultData) = 0;
  virtual std::string ExecData(bool AWait, uint8_t AFlags) = 0;
  virtual void Exec(bool AWait, TNServerTaskResultProc AProc, INServerJobPtr& AJob) = 0;
  virtual void ExecWithData(bool AWait, TNServerResultDataProc AProc, INServerJobPtr& AJob) = 0;
  virtual void ExecWithData(bool AWait, TNServerResultDataProc AProc) = 0;
  // Waits, default flags.
  virtual void Execute(std::string& AResultData) = 0;
  virtual std::string ExecuteData() = 0;
  // The root element of the result.
  virtual TXMLRoot ExecuteXML() = 0;
  // With the status window but without the check of the result for errors.
  virtual void ExecJob(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerJobResultProc AProc) = 0;
};
using INServerTaskPtr = std::shared_ptr<INServerTask>;

struct TNServerTaskRunState;

class TNServerTask : public INServerTask {
 public:
  TNServerTask(INServerSession& AServer, const TXMLRoot& ADoc) : FDoc(ADoc), FServer(&AServer) {}

  INServerSession& GetServer() override { return *FServer; }
  TXMLRoot GetDoc() override { return FDoc; }
  std::string GetXML() override;
  Variant GetAttribute(const std::string& AName) override;
  void SetAttribute(const std::string& AName, const Variant& AValue) override;
  Variant GetChildValue(const std::string& AName) override;
  void SetChildValue(const std::string& AName, const Variant& AValue) override;

  void Exec(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerTaskResultProc AProc) override;
  void ExecWithData(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerResultDataProc AProc) override;
  void Exec(bool AWait, uint8_t AFlags, std::string& AResultData) override;
  std::string ExecData(bool AWait, uint8_t AFlags) override;
  void Exec(bool AWait, TNServerTaskResultProc AProc, INServerJobPtr& AJob) override;
  void ExecWithData(bool AWait, TNServerResultDataProc AProc, INServerJobPtr& AJob) override;
  void ExecWithData(bool AWait, TNServerResultDataProc AProc) override;
  void Execute(std::string& AResultData) override;
  std::string ExecuteData() override;
  TXMLRoot ExecuteXML() override;
  void ExecJob(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, TNServerJobResultProc AProc) override;

 private:
  // Runs the job and, when it goes on in the background, the status window.
  void Run(bool AWait, uint8_t AFlags, INServerJobPtr& AJob, const std::shared_ptr<TNServerTaskRunState>& AState,
           TNServerJobResultProc AJobResultProc);

  TXMLRoot FDoc;
  INServerSession* FServer;
};

// A task of the session for the task element. The process-wide session's tasks are
// made in the server layer (server/NServerDefaultTasks.h).
INServerTaskPtr GetNServerTaskIntf(INServerSession& AServer, const TXMLRoot& ADoc);
// A new task element of the proc type; a non-empty action becomes "action". Raises
// "GetNServerTaskIntf: Invalid ProcType!" for another proc type.
INServerTaskPtr GetNServerTaskIntf(INServerSession& AServer, int AProcType, const std::string& AName,
                                   const std::string& AAction);
