// The Win32 sources' view of the thread's last error: the platform layer reports
// failures with the error numbers of the C library (EEXIST, ENOENT, EACCES, ...) on
// both systems, so that the callers' checks of a reason hold on Windows too; a
// Win32 error code is translated to the nearest one here.
#pragma once

// The C library's error number nearest to the Win32 error code (EIO when none is).
int ErrnoFromWin32(unsigned long ACode);
// Sets the thread's last OS error from GetLastError(); gives false.
bool FailWin32();
// Sets the thread's last OS error from the Win32 error code; gives false.
bool FailWin32(unsigned long ACode);
