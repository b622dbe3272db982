#include "FileLock.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "OSError.h"
#include "Win32Error.h"
#include "WideText.h"

namespace {
constexpr int RetryMs = 50;

// Opens the lock file (made when missing) so that others may open it as well: the
// byte-range lock, not the sharing mode, keeps them out.
HANDLE OpenLockFile(const std::string& APath) {
  std::wstring Path = Utf8ToWide(APath);
  DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // FILE_FLAG_OPEN_REPARSE_POINT: a link planted at the name is opened itself, not followed.
  DWORD Flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, Share, nullptr, OPEN_ALWAYS, Flags, nullptr);
  if (File == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    File = CreateFileW(Path.c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, Flags, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    FailWin32();
    RaiseLastOSError();
  }
  return File;
}

bool TryLock(HANDLE AFile) {
  OVERLAPPED At{};
  return LockFileEx(AFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At);
}
}  // namespace

std::unique_ptr<TFileLock> TFileLock::Acquire(const std::string& APath, int ATimeoutMs) {
  HANDLE File = OpenLockFile(APath);
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    if (TryLock(File)) return std::unique_ptr<TFileLock>(new TFileLock(File));
    DWORD Code = GetLastError();
    if (Code != ERROR_LOCK_VIOLATION && Code != ERROR_IO_PENDING) {
      CloseHandle(File);
      FailWin32(Code);
      RaiseLastOSError();
    }
    if (std::chrono::steady_clock::now() >= Deadline) {
      CloseHandle(File);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(RetryMs));
  }
}

// Closing the handle releases the lock.
TFileLock::~TFileLock() { CloseHandle(FHandle); }
