// Processes of the system: the current process id, a handle to wait for another
// process to end (a pidfd where the kernel has one, else polling), and the detached
// start of a program that the caller neither waits for nor watches. A handle belongs
// to the thread that opened it; the free functions may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The id of the running process.
int64_t GetCurrentProcessId();

enum class TProcessWait { Ended, TimedOut, Failed };

class TProcessHandle {
 public:
  virtual ~TProcessHandle() = default;
  // A handle to wait for the process; nullptr when it has already ended, or when
  // there is no such process.
  static std::unique_ptr<TProcessHandle> Open(int64_t AProcessId);
  // Waits up to ATimeoutMs for the process to end. A process that has ended but
  // was not reaped by its parent yet counts as ended.
  virtual TProcessWait Wait(int ATimeoutMs) = 0;
};

// Starts the program file with the arguments (argv[1..]) in a session of its own,
// with only the standard descriptors inherited, and does not wait for it. False when
// the start failed (the reason in GetLastOSError()).
bool StartDetachedProcess(const std::string& AFile, const std::vector<std::string>& AArguments);
