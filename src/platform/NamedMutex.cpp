/*
 * Turns a name into a lock file in the private temp folder and uses a non-blocking exclusive flock
 * on that file as the mutex. Create keeps the descriptor in the returned object, whose destructor
 * closes it and so drops the lock; IsHeld takes the lock for a moment to learn whether it is free.
 * The file stays on disk, as the lock and not the file's presence marks the mutex as held.
 */
#include "NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "OSError.h"
#include "Paths.h"

namespace {

// Letters, digits, '.', '_' and '-' stand for themselves; every other byte is %XX.
std::string EscapeName(const std::string& AName) {
  std::string Result;
  for (unsigned char C : AName) {
    bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' ||
                 C == '_' || C == '-';
    if (Plain) {
      Result += static_cast<char>(C);
    } else {
      // Room for '%', two hex digits and the closing NUL: '/' becomes "%2F", so a name cannot lead
      // into another folder.
      char Hex[4];
      std::snprintf(Hex, sizeof Hex, "%%%02X", C);
      Result += Hex;
    }
  }
  return Result;
}

int OpenLockFile(const std::string& AName) {
  int Fd = open(TNamedMutex::LockFilePath(AName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) RaiseOSError(errno);
  return Fd;
}

}  // namespace

std::string TNamedMutex::LockFilePath(const std::string& AName) {
  return GetPrivateTempFolder() + "/" + EscapeName(AName) + ".lock";
}

std::unique_ptr<TNamedMutex> TNamedMutex::Create(const std::string& AName, bool& AAlreadyExisted) {
  int Fd = OpenLockFile(AName);
  if (flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept first, as close may change errno.
    int Code = errno;
    close(Fd);
    if (Code != EWOULDBLOCK) RaiseOSError(Code);
    AAlreadyExisted = true;
    return nullptr;
  }
  AAlreadyExisted = false;
  return std::unique_ptr<TNamedMutex>(new TNamedMutex(Fd));
}

bool TNamedMutex::IsHeld(const std::string& AName) {
  int Fd = OpenLockFile(AName);
  bool Held = flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(Fd);  // releases the probe's own lock, if it got one
  return Held;
}

TNamedMutex::~TNamedMutex() { close(FFd); }
