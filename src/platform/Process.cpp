#include "Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "OSError.h"

extern char** environ;

namespace {

// A pidfd becomes readable when its process ends; poll() waits for that.
class TPidFdHandle : public TProcessHandle {
 public:
  explicit TPidFdHandle(int AFd) : FFd(AFd) {}
  ~TPidFdHandle() override { close(FFd); }
  TPidFdHandle(const TPidFdHandle&) = delete;
  TPidFdHandle& operator=(const TPidFdHandle&) = delete;

  TProcessWait Wait(int ATimeoutMs) override {
    pollfd Poll{FFd, POLLIN, 0};
    for (;;) {
      int Ready = poll(&Poll, 1, ATimeoutMs);
      if (Ready > 0) return TProcessWait::Ended;
      if (Ready == 0) return TProcessWait::TimedOut;
      if (errno != EINTR) {
        SetLastOSError(errno);
        return TProcessWait::Failed;
      }
    }
  }

 private:
  int FFd;
};

// The state letter of /proc/<pid>/stat: 'Z' for a process that has ended and waits
// to be reaped; '?' when it cannot be read.
char ProcessState(int64_t AProcessId) {
  std::ifstream Stat("/proc/" + std::to_string(AProcessId) + "/stat");
  std::string Line;
  if (!std::getline(Stat, Line)) return '?';
  size_t Paren = Line.rfind(')');
  return Paren == std::string::npos || Paren + 2 >= Line.size() ? '?' : Line[Paren + 2];
}

bool ProcessAlive(int64_t AProcessId) {
  if (kill(static_cast<pid_t>(AProcessId), 0) != 0 && errno == ESRCH) return false;
  return ProcessState(AProcessId) != 'Z';
}

// Kernels without pidfd_open: asks every 50 ms whether the process still lives.
class TPollingHandle : public TProcessHandle {
 public:
  explicit TPollingHandle(int64_t AProcessId) : FProcessId(AProcessId) {}

  TProcessWait Wait(int ATimeoutMs) override {
    auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    for (;;) {
      if (!ProcessAlive(FProcessId)) return TProcessWait::Ended;
      if (std::chrono::steady_clock::now() >= Deadline) return TProcessWait::TimedOut;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  int64_t FProcessId;
};

}  // namespace

int64_t GetCurrentProcessId() { return getpid(); }

std::unique_ptr<TProcessHandle> TProcessHandle::Open(int64_t AProcessId) {
  if (AProcessId <= 0) return nullptr;
  long Fd = syscall(SYS_pidfd_open, static_cast<pid_t>(AProcessId), 0);
  if (Fd >= 0) {
    auto Handle = std::make_unique<TPidFdHandle>(static_cast<int>(Fd));
    // A zombie has ended already: there is nothing to wait for.
    if (Handle->Wait(0) == TProcessWait::Ended) return nullptr;
    return Handle;
  }
  if (errno != ENOSYS) {
    SetLastOSError(errno);
    return nullptr;
  }
  if (!ProcessAlive(AProcessId)) return nullptr;
  return std::make_unique<TPollingHandle>(AProcessId);
}

bool StartDetachedProcess(const std::string& AFile, const std::vector<std::string>& AArguments) {
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(AFile.c_str()));
  for (const std::string& Argument : AArguments) Argv.push_back(const_cast<char*>(Argument.c_str()));
  Argv.push_back(nullptr);
  posix_spawnattr_t Attributes;
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_init(&Attributes);
  posix_spawn_file_actions_init(&Actions);
  // A session of its own, so that the end of the starter's terminal or session
  // does not take the started program along; no descriptor of ours but 0, 1, 2.
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  sigset_t Empty;
  sigemptyset(&Empty);
  posix_spawnattr_setsigmask(&Attributes, &Empty);
  posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
  pid_t Child = 0;
  int Code = posix_spawn(&Child, AFile.c_str(), &Actions, &Attributes, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  if (Code != 0) {
    SetLastOSError(Code);
    return false;
  }
  return true;
}
