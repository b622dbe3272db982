#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "OSError.h"

namespace {

constexpr int RetryMs = 50;

// Opens the lock file for writing, or for reading when it belongs to another user
// who did not let others write it: a whole-file flock needs no write access.
int OpenLockFile(const std::string& APath) {
  int Fd = open(APath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (Fd < 0 && errno == EACCES) Fd = open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) RaiseOSError(errno);
  return Fd;
}

}  // namespace

std::unique_ptr<TFileLock> TFileLock::Acquire(const std::string& APath, int ATimeoutMs) {
  int Fd = OpenLockFile(APath);
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    if (flock(Fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<TFileLock>(new TFileLock(Fd));
    int Code = errno;
    if (Code != EWOULDBLOCK && Code != EINTR) {
      close(Fd);
      RaiseOSError(Code);
    }
    if (std::chrono::steady_clock::now() >= Deadline) {
      close(Fd);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(RetryMs));
  }
}

TFileLock::~TFileLock() { close(FFd); }
