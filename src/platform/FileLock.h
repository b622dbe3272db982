// An exclusive lock on a file, shared by every process of the machine whatever its
// user or session; it dies with the process that holds it. Used to keep a second
// updater out of a client folder that a run is working on. An object holds the
// lock until it is destroyed; any thread may take one.
#pragma once

#include <memory>
#include <string>

class TFileLock {
 public:
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Takes the lock on the file (made when missing; never through a link), trying
  // for at most ATimeoutMs milliseconds. Null when another holder kept it that
  // long; raises EOSError when the file cannot be made or opened.
  static std::unique_ptr<TFileLock> Acquire(const std::string& APath, int ATimeoutMs);

 private:
#ifdef _WIN32
  // Windows: the open file with a byte-range lock on it.
  explicit TFileLock(void* AHandle) : FHandle(AHandle) {}
  void* FHandle;
#else
  explicit TFileLock(int AFd) : FFd(AFd) {}
  int FFd;
#endif
};
