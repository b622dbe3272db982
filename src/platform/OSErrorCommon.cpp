/*
 * Keeps the last error code per thread, so that one thread's failure does not overwrite another's,
 * and turns codes into EOSError exceptions with number and text.
 */
#include "OSError.h"

#include "SysExceptions.h"

namespace {
thread_local int LastOSError = 0;
}

int GetLastOSError() { return LastOSError; }

void SetLastOSError(int ACode) { LastOSError = ACode; }

void RaiseOSError(int ACode) {
  throw EOSError(ACode, "System Error.  Code: " + std::to_string(ACode) + ".\n" + SysErrorMessage(ACode));
}

void RaiseOSError(int ACode, const std::string& APath) {
  throw EOSError(ACode,
                 "System Error.  Code: " + std::to_string(ACode) + ".\n" + SysErrorMessage(ACode) + ": " + APath);
}

void RaiseLastOSError() { RaiseOSError(LastOSError); }
