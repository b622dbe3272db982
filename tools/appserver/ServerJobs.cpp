/*
 * Keeps delayed answers in a map keyed by job number, each tied to the session that made it. No
 * work runs here: a job counts as running or finished purely by comparing the clock with its end
 * time. The public methods take the lock first and then call Find and Percent, which rely on it
 * being held; the mutex is not recursive, so neither may lock it again.
 */
#include "ServerJobs.h"

#include <sstream>

#include <pugixml.hpp>

#include "ServerErrors.h"

TServerJobs::TServerJobs(TClock AClock) : FClock(std::move(AClock)) {}

int TServerJobs::Start(int64_t ASessionID, const std::string& AAction, int ADelayMs, std::string AResult,
                       bool AZip) {
  std::lock_guard<std::mutex> Guard(FLock);
  TJob Job;
  Job.SessionID = ASessionID;
  Job.Action = AAction;
  Job.Start = FClock();
  Job.End = Job.Start + std::chrono::milliseconds(ADelayMs);
  Job.Result = std::move(AResult);
  Job.Zip = AZip;
  int ID = FNextID++;
  FJobs[ID] = std::move(Job);
  return ID;
}

TServerJobs::TJob& TServerJobs::Find(int64_t ASessionID, int AJobID) const {
  auto It = FJobs.find(AJobID);
  // A job of another session is answered exactly like an unknown number.
  if (It == FJobs.end() || It->second.SessionID != ASessionID)
    throw EServerRefusal(NotFoundCode, "Задание " + std::to_string(AJobID) + " не найдено");
  return It->second;
}

int TServerJobs::Percent(const TJob& AJob) const {
  auto Now = FClock();
  // A cancelled job counts as complete, so its status shows 100 even before the end time.
  if (AJob.Cancelled || Now >= AJob.End) return 100;
  auto Total = std::chrono::duration_cast<std::chrono::milliseconds>(AJob.End - AJob.Start).count();
  auto Passed = std::chrono::duration_cast<std::chrono::milliseconds>(Now - AJob.Start).count();
  // 100 is kept for ended jobs, because Fetch takes anything below it as still running. A delay of
  // 2000 ms with 500 ms passed gives 25.
  return static_cast<int>(std::min<long long>(99, Passed * 100 / std::max<long long>(Total, 1)));
}

std::string TServerJobs::StatusText(int64_t ASessionID, int AJobID) const {
  std::lock_guard<std::mutex> Guard(FLock);
  const TJob& Job = Find(ASessionID, AJobID);
  pugi::xml_document Doc;
  pugi::xml_node Status = Doc.append_child("JOB").append_child("status");
  Status.append_attribute("global_work_amount") = 100;
  Status.append_attribute("global_completion_status") = Percent(Job);
  Status.append_attribute("global_task_name") = ("Выполняется " + Job.Action).c_str();
  Status.append_attribute("local_work_amount") = 0;
  Status.append_attribute("local_completion_status") = 0;
  Status.append_attribute("local_task_name") = "";
  std::ostringstream Text;
  Doc.document_element().print(Text, "", pugi::format_raw);
  return Text.str();
}

std::string TServerJobs::Fetch(int64_t ASessionID, int AJobID, bool& AZip) {
  std::lock_guard<std::mutex> Guard(FLock);
  TJob& Job = Find(ASessionID, AJobID);
  // Tested before Percent, which would give 100 here and let the result out. The refusal also
  // removes the job, so a second fetch finds nothing.
  if (Job.Cancelled) {
    FJobs.erase(AJobID);
    throw EServerRefusal(BadRequestCode, "Задание " + std::to_string(AJobID) + " отменено");
  }
  if (Percent(Job) < 100)
    throw EServerRefusal(BadRequestCode, "Задание " + std::to_string(AJobID) + " ещё выполняется");
  // Job refers into the map, so the result and the flag are taken out before the entry is erased.
  std::string Result = std::move(Job.Result);
  AZip = Job.Zip;
  FJobs.erase(AJobID);
  return Result;
}

bool TServerJobs::Cancel(int64_t ASessionID, int AJobID) {
  std::lock_guard<std::mutex> Guard(FLock);
  TJob& Job = Find(ASessionID, AJobID);
  if (Job.Cancelled || FClock() >= Job.End) return false;
  Job.Cancelled = true;
  return true;
}
