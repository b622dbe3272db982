#include "NamedMutex.h"

#include <windows.h>

#include "WideText.h"

namespace {
// Kernel object names may not hold a backslash beyond the namespace prefix.
std::wstring ObjectName(const std::string& AName) {
  std::wstring Name = Utf8ToWide(AName);
  for (wchar_t& C : Name)
    if (C == L'\\') C = L'/';
  return Name;
}
}  // namespace

std::string TNamedMutex::LockFilePath(const std::string& AName) {
  return WideToUtf8(ObjectName(AName));  // there is no file: the mutex object's name
}

std::unique_ptr<TNamedMutex> TNamedMutex::Create(const std::string& AName, bool& AAlreadyExisted) {
  HANDLE Mutex = CreateMutexW(nullptr, TRUE, ObjectName(AName).c_str());
  DWORD Code = GetLastError();
  // A mutex that the system refuses to create is most often one that exists
  // already out of this process's reach (another user's, another object of that
  // name): it counts as held, and the callers end or wait silently, as they do for
  // a holder they can see.
  if (!Mutex) {
    AAlreadyExisted = false;
    return nullptr;
  }
  // The object lives while any process has it open: another holder (or this
  // process) is there. A wait would not tell: a mutex is re-entered by its owner.
  if (Code == ERROR_ALREADY_EXISTS) {
    CloseHandle(Mutex);
    AAlreadyExisted = true;
    return nullptr;
  }
  AAlreadyExisted = false;
  return std::unique_ptr<TNamedMutex>(new TNamedMutex(Mutex));
}

bool TNamedMutex::IsHeld(const std::string& AName) {
  HANDLE Mutex = OpenMutexW(SYNCHRONIZE, FALSE, ObjectName(AName).c_str());
  if (!Mutex) return false;  // no such object: nobody holds it
  CloseHandle(Mutex);
  return true;
}

TNamedMutex::~TNamedMutex() {
  ReleaseMutex(FHandle);
  CloseHandle(FHandle);
}
