#include "OSError.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "Win32Error.h"
#include "WideText.h"

namespace {
// The Win32 code behind the thread's last OS error, so that its text is the
// system's own and not that of the nearest C library number.
thread_local unsigned long LastWin32Error = ERROR_SUCCESS;

// A Win32 code for a C library number that no failed call of this thread gave.
unsigned long Win32FromErrno(int ACode) {
  switch (ACode) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EMLINK: return ERROR_TOO_MANY_LINKS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_SUCCESS;
  }
}

// The system's message for a Win32 code in the user's language, without the line
// break and the full stop at its end; "" when the system has none.
std::string FormatWin32Message(unsigned long ACode) {
  wchar_t* Text = nullptr;
  DWORD Length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, ACode, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::wstring Message(Text ? Text : L"", Length);
  LocalFree(Text);
  while (!Message.empty() && (Message.back() <= L' ' || Message.back() == L'.')) Message.pop_back();
  return WideToUtf8(Message);
}
}  // namespace

bool IsOutOfSpaceError(int ACode) { return ACode == ENOSPC; }

bool IsFileInUseError(int ACode) { return ACode == EBUSY || ACode == EACCES; }

std::string SysErrorMessage(int ACode) {
  unsigned long Code = ErrnoFromWin32(LastWin32Error) == ACode ? LastWin32Error : Win32FromErrno(ACode);
  if (Code != ERROR_SUCCESS)
    if (std::string Message = FormatWin32Message(Code); !Message.empty()) return Message;
  char Buffer[256];
  if (strerror_s(Buffer, sizeof Buffer, ACode) != 0) return std::string();
  return Buffer;
}

void TakeLastSystemError() {
  DWORD Code = GetLastError();
  if (Code != ERROR_SUCCESS) {
    FailWin32(Code);
  } else {
    LastWin32Error = ERROR_SUCCESS;
    SetLastOSError(errno);  // the library failed without a system call
  }
}

int ErrnoFromWin32(unsigned long ACode) {
  switch (ACode) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    case ERROR_TOO_MANY_LINKS:
      return EMLINK;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_SUCCESS:
      return 0;
    default:
      return EIO;
  }
}

bool FailWin32() { return FailWin32(GetLastError()); }

bool FailWin32(unsigned long ACode) {
  LastWin32Error = ACode;
  SetLastOSError(ErrnoFromWin32(ACode));
  return false;
}
