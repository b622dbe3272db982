// The background jobs of the peer server: a slow request is answered at once with a
// job number, its result is computed when the job is made and given out by
// job_fetch once the job's delay has passed; job_get_status reports the progress
// as the share of the delay that has passed. The table owns its jobs and locks
// itself, so any request thread may call it. Time comes from an injected clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class TServerJobs {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  explicit TServerJobs(TClock AClock = std::chrono::steady_clock::now);

  // A new job of the session whose result is AResult once ADelayMs have passed;
  // AZip: the request asked for a packed result.
  int Start(int64_t ASessionID, const std::string& AAction, int ADelayMs, std::string AResult, bool AZip);
  // The status document of the job: root JOB, child "status" with the six
  // attributes (work amount 100, completion the share of the delay passed).
  std::string StatusText(int64_t ASessionID, int AJobID) const;
  // The result of a finished job, which then ends; a job still running gives an
  // error answer and stays. A cancelled job gives an error answer.
  // AZip tells whether the request asked for a packed result.
  std::string Fetch(int64_t ASessionID, int AJobID, bool& AZip);
  // Marks a running job cancelled; false when it has already finished.
  bool Cancel(int64_t ASessionID, int AJobID);

 private:
  struct TJob {
    int64_t SessionID = 0;
    std::string Action;
    std::chrono::steady_clock::time_point Start, End;
    std::string Result;
    bool Cancelled = false;
    bool Zip = false;
  };
  // The job of the session; raises EServerRefusal for an unknown job.
  TJob& Find(int64_t ASessionID, int AJobID) const;
  int Percent(const TJob& AJob) const;

  TClock FClock;
  mutable std::mutex FLock;
  mutable std::map<int, TJob> FJobs;  // guarded by FLock
  int FNextID = 1;                    // guarded by FLock
};
