/*
 * Creates a new owner-only file, writes all the data and flushes it to disk before returning; a
 * failed step raises ETrustError.
 */
#include "PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "trust/TrustError.h"

namespace {
[[noreturn]] void Fail(const std::string& APath, int ACode) {
  throw ETrustError("cannot write " + APath + ": " + std::strerror(ACode));
}
}  // namespace

void WritePrivateFile(const std::string& APath, const std::string& AData) {
  int Handle = open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Handle < 0) Fail(APath, errno);
  size_t Done = 0;
  while (Done < AData.size()) {
    ssize_t Written = write(Handle, AData.data() + Done, AData.size() - Done);
    // A signal that interrupts the write is no failure; the same remainder is tried again.
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) {
      // Saved first, because close and unlink may overwrite errno.
      int Code = errno;
      close(Handle);
      unlink(APath.c_str());
      Fail(APath, Code);
    }
    Done += static_cast<size_t>(Written);
  }
  if (fsync(Handle) != 0 || close(Handle) != 0) Fail(APath, errno);
}
