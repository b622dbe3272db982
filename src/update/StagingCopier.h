// TStagingCopier: copies share files to their staged names a few files ahead of the
// share engine, which takes the outcomes in plan order; what it never took is undone
// on destruction. Owned by the engine for one run; Take and the destructor are
// called on the engine's thread only, the copies run on threads of the copier.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

class TStagingCopier {
 public:
  // One planned copy: the share file and its staged name in the client folder (both
  // native). A staged name must not exist yet: the copier never replaces a file.
  struct TCopy {
    std::string Source;
    std::string Staged;
  };
  enum class TOutcome {
    Copied,     // the staged file holds the source's bytes, permission bits and time
    Failed,     // the copy failed; what it left is the caller's, as after its own copy
    NotCopied,  // not the next planned copy, not started yet, or the staged name
                // existed: the caller copies the file itself
  };

  // Starts AThreads threads that copy the plan in order, at most AAhead copies
  // beyond the last one taken. The copies go through FileSystem(); each creates the
  // missing folders of its staged name.
  TStagingCopier(std::vector<TCopy> APlan, int AThreads, size_t AAhead);
  // Stops the threads once their current copies end, then removes every staged file
  // and every folder (when empty) that an untaken copy made.
  ~TStagingCopier();
  TStagingCopier(const TStagingCopier&) = delete;
  TStagingCopier& operator=(const TStagingCopier&) = delete;

  // The outcome of the next planned copy when it is the copy to AStaged; while that
  // copy runs, the calling thread copies files further ahead. NotCopied otherwise
  // (see TOutcome).
  TOutcome Take(const std::string& AStaged);

 private:
  enum class TState { Waiting, Running, Copied, Failed, Existed, Skipped };
  struct TJob {
    TCopy Copy;
    TState State = TState::Waiting;        // guarded by FLock
    std::vector<std::string> MadeFolders;  // written by the thread that runs the job
  };

  void Work();
  // Whether the next job may start now; FLock held.
  bool CanStart() const;
  // Runs the next job on the calling thread; ALock holds FLock before and after.
  void RunNext(std::unique_lock<std::mutex>& ALock);
  TState Run(TJob& AJob);
  void MakeFolder(TJob& AJob);
  void UndoUntaken();

  const size_t FAhead;
  std::mutex FLock;
  std::condition_variable FWork;  // a job may start, or the copier stops
  std::condition_variable FDone;  // a job has ended while Take waits
  std::vector<TJob> FJobs;
  size_t FNext = 0;                          // the next job to start; guarded by FLock
  size_t FTaken = 0;                         // jobs taken by the engine; guarded by FLock
  bool FStopping = false;                    // guarded by FLock
  bool FFailed = false;                      // a copy failed: nothing more starts; guarded by FLock
  bool FWaiting = false;                     // Take waits on FDone; guarded by FLock
  int FIdle = 0;                             // threads waiting on FWork; guarded by FLock
  std::unordered_set<std::string> FFolders;  // folders known to exist; guarded by FLock
  std::vector<std::thread> FThreads;
};
