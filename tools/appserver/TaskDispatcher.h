// Runs one task document of a request: checks its "TRUST_CODE" and the session,
// injects the configured failures and notes, and routes it to the session
// documents, CLIENTUPDATE, ECHO (answers its own request, for round-trip tests) or
// the sub-tasks of a TASK. Slow actions become background jobs. Holds no state of
// its own beyond references to the shared, self-locking parts; any thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <pugixml.hpp>

#include "ClientUpdateHandlers.h"
#include "FaultInjector.h"
#include "ServerJobs.h"
#include "ServerSessions.h"
#include "platform/SysExceptions.h"

// The request must be answered with HTTP status 500 (an injected failure).
UPDATER_EXCEPTION_CLASS(EHttpFailure, Exception);
// The process must end at once without answering (--exit-after).
UPDATER_EXCEPTION_CLASS(EServerExit, Exception);

// The request must be answered in a hostile way at the HTTP level (a --fail rule of
// such a kind); Answer is the normal answer text for the kinds that send it slowly.
class EHostileAnswer : public Exception {
 public:
  EHostileAnswer(TFaultRule ARule, std::string AAnswer)
      : Exception("hostile answer"), FRule(std::move(ARule)), FAnswer(std::move(AAnswer)) {}
  const TFaultRule& Rule() const { return FRule; }
  const std::string& Answer() const { return FAnswer; }

 private:
  TFaultRule FRule;
  std::string FAnswer;
};

// What the log line says about a task.
struct TTaskInfo {
  std::string Action;    // ROOT.action
  bool Zip = false;      // the request asked for a packed answer ("zip_result" 1)
  std::string FileName;  // get_file: file_name and offset as requested
  std::string Offset;
};

class TTaskDispatcher {
 public:
  TTaskDispatcher(const TAppServerOptions& AOptions, TServerSessions& ASessions, TServerJobs& AJobs,
                  TFaultInjector& AFaults, const TClientUpdateHandlers& AClientUpdate);

  // job_process: the answer text, or "job started:" and a job number for a slow
  // action. Failures of the task become "error:" or "NERIM-" answers. Raises
  // EServerExit when the process must end on this request, EHostileAnswer when it
  // must be answered in a hostile way (both also for job_start).
  std::string ProcessJob(int64_t ASessionID, const std::string& ATaskText, TTaskInfo& AInfo);
  // job_start: always a background job; gives the job number, or -1 and the
  // refusal answer in AAnswer when the request is refused before it starts.
  int StartJob(int64_t ASessionID, const std::string& ATaskText, TTaskInfo& AInfo, std::string& AAnswer);

 private:
  // Parses and checks the request; raises EServerRefusal.
  pugi::xml_node Admit(pugi::xml_document& ADoc, int64_t ASessionID, const std::string& ATaskText,
                       TTaskInfo& AInfo);
  std::string Run(pugi::xml_node ARequest, int64_t ASessionID, const std::set<std::string>& AIgnored);
  std::string RunGuarded(pugi::xml_node ARequest, int64_t ASessionID);
  std::string RunTask(pugi::xml_node ATask, int64_t ASessionID);
  std::string Route(pugi::xml_node ARequest, int64_t ASessionID);
  int DelayOf(pugi::xml_node ARequest) const;

  const TAppServerOptions& FOptions;
  TServerSessions& FSessions;
  TServerJobs& FJobs;
  TFaultInjector& FFaults;
  const TClientUpdateHandlers& FClientUpdate;
};

// The codes that the request's ignore_exception children name ("id").
std::set<std::string> IgnoredCodes(pugi::xml_node ARequest);
