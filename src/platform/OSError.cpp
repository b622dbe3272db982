#include "OSError.h"

#include <cerrno>
#include <cstring>

void TakeLastSystemError() { SetLastOSError(errno); }

bool IsOutOfSpaceError(int ACode) { return ACode == ENOSPC || ACode == EDQUOT; }

bool IsFileInUseError(int ACode) { return ACode == EBUSY || ACode == ETXTBSY; }

std::string SysErrorMessage(int ACode) {
  char Buffer[256];
  // The GNU variant returns a pointer that may or may not be the buffer.
  const char* Text = strerror_r(ACode, Buffer, sizeof Buffer);
  return Text ? std::string(Text) : std::string();
}
