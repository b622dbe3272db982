#include "OSError.h"

#include <cerrno>
#include <cstring>

#include "SysExceptions.h"

namespace {
thread_local int LastOSError = 0;
}

int GetLastOSError() { return LastOSError; }

void SetLastOSError(int ACode) { LastOSError = ACode; }

bool IsOutOfSpaceError(int ACode) { return ACode == ENOSPC || ACode == EDQUOT; }

std::string SysErrorMessage(int ACode) {
  char Buffer[256];
  // The GNU variant returns a pointer that may or may not be the buffer.
  const char* Text = strerror_r(ACode, Buffer, sizeof Buffer);
  return Text ? std::string(Text) : std::string();
}

void RaiseOSError(int ACode) {
  throw EOSError(ACode, "System Error.  Code: " + std::to_string(ACode) + ".\n" + SysErrorMessage(ACode));
}

void RaiseOSError(int ACode, const std::string& APath) {
  throw EOSError(ACode,
                 "System Error.  Code: " + std::to_string(ACode) + ".\n" + SysErrorMessage(ACode) + ": " + APath);
}

void RaiseLastOSError() { RaiseOSError(LastOSError); }
