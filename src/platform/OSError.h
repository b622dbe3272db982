// The last operating-system error of the calling thread, as the platform calls report
// it (errno values on POSIX), and its text. Calls of the platform layer that return
// false leave their reason here; callers raise or log it.
#pragma once

#include <string>

int GetLastOSError();
void SetLastOSError(int ACode);
// Takes the reason of the last failed call of the C or C++ library (a stream that
// did not open) as the thread's last OS error: errno on POSIX; on Windows the
// system's own last error, which the library's failed system call left.
void TakeLastSystemError();
// Whether the error code says that the disk is full (or the user's quota used up).
bool IsOutOfSpaceError(int ACode);
// Whether the error code may say that another program holds the file for a while:
// a sharing violation or a busy file; on Windows also a refused access, which is
// how a rename or delete of a file held open without delete sharing fails there.
bool IsFileInUseError(int ACode);
// The system's text for an error code, as the system words it for its users
// (strerror on POSIX, FormatMessageW on Windows).
std::string SysErrorMessage(int ACode);
// Raises EOSError "System Error.  Code: N.\n<text>" for the thread's last error.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseOSError(int ACode);
// The same, ending with ": " and the path that the failed call was about.
[[noreturn]] void RaiseOSError(int ACode, const std::string& APath);
