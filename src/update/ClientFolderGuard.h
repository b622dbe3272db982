// What an update run does with its client folder before any engine touches it and
// for as long as it runs: it holds the folder's lock (a file in the updater's own
// folder of the client folder), which keeps every other updater run out of it
// whatever its user or session, and it finishes or undoes a commit that a killed
// run left behind. Main thread only.
#pragma once

#include <memory>
#include <string>

class TFileLock;

class TClientFolderGuard {
 public:
  ~TClientFolderGuard();
  TClientFolderGuard(const TClientFolderGuard&) = delete;
  TClientFolderGuard& operator=(const TClientFolderGuard&) = delete;

  // Takes the lock of the client folder (native), trying for at most AWaitMs
  // milliseconds; null when another run held it that long. A folder in which the
  // lock file cannot be made for lack of rights gets a guard without a lock
  // (logged): no run can change such a folder. Other failures raise EOSError.
  static std::unique_ptr<TClientFolderGuard> Acquire(const std::string& AClientFolder, int AWaitMs);

 private:
  explicit TClientFolderGuard(std::unique_ptr<TFileLock> ALock);
  std::unique_ptr<TFileLock> FLock;
};

// Finishes the commit that a killed run left in the client folder (native): rolled
// forward when every staged file that its journal names is complete, else rolled
// back; the old versions are deleted and the journal removed, and the log says
// which and how many files. Without a journal nothing happens. A journal that
// cannot be read is logged and removed. A change that cannot be made raises
// ENError "Не удалось обновить файл: <target>", keeping the journal for the next run.
void RecoverClientFolder(const std::string& AClientFolder);
