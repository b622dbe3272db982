/*
 * Provides the system-dependent test helpers through the Windows API and the C runtime. A registry
 * space creates two fresh keys under the real user hive and then redirects this process's
 * predefined hives to them. Its destructor must lift the redirection before it deletes the keys,
 * since their path is relative to the real hive.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "TestSupport.h"
#include "TestSupportOS.h"

std::string MakeTempFolder() {
  std::random_device Random;
  std::filesystem::path Base = std::filesystem::temp_directory_path();
  // Other errors also make create_directory false, so a base folder that cannot be written to ends
  // in the exception after 100 tries.
  for (int Try = 0; Try < 100; ++Try) {
    std::filesystem::path Folder = Base / ("updater-test-" + std::to_string(Random()));
    std::error_code Error;
    // create_directory is false when the name exists: another try with another name.
    if (std::filesystem::create_directory(Folder, Error)) {
      std::u8string Name = Folder.u8string();
      return std::string(Name.begin(), Name.end());
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

void SetEnv(const std::string& AName, const std::string& AValue) { _putenv_s(AName.c_str(), AValue.c_str()); }

// An empty value removes the variable.
void UnsetEnv(const std::string& AName) { _putenv_s(AName.c_str(), ""); }

// One second is 10,000,000 ticks, and nanoseconds below a full 100 are dropped: 1 second and 250
// nanoseconds give 10000000 + 2 ticks after the Unix epoch. FILETIME takes the sum as two 32-bit
// halves, low half first.
void SetLastWriteTime(const std::string& APath, int64_t AUnixSeconds, long ANanoseconds) {
  // 100-nanosecond intervals since 1601-01-01, as FILETIME counts them.
  int64_t Ticks = AUnixSeconds * 10000000 + ANanoseconds / 100 + 116444736000000000LL;
  FILETIME Time{static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
  // FILE_FLAG_BACKUP_SEMANTICS lets the call open folders as well as files. Asking for attribute
  // access alone also works on a file marked read-only.
  HANDLE File = CreateFileW(Utf8Path(APath).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool Done = File != INVALID_HANDLE_VALUE && SetFileTime(File, nullptr, nullptr, &Time);
  if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  if (!Done) throw std::runtime_error("cannot set the time of " + APath);
}

int RunCommand(const std::string& ACommand, std::string* AOutput) {
  // Binary mode keeps the CR LF of the output as the command wrote it.
  FILE* Pipe = _popen(ACommand.c_str(), "rb");
  if (!Pipe) return -1;
  char Buffer[4096];
  size_t Read;
  while ((Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    if (AOutput) AOutput->append(Buffer, Read);
  return _pclose(Pipe);
}

namespace {
const wchar_t* const TestSpaces = L"Software\\Orvel Tests";
bool SpaceActive = false;  // the redirection is the process's: one space at a time

HKEY CreateUserKey(const std::wstring& APath) {
  HKEY Key = nullptr;
  // Missing parent keys are created along the way, so a whole new path needs one call. The caller
  // owns the returned handle and must close it.
  LSTATUS Code = RegCreateKeyExW(HKEY_CURRENT_USER, APath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &Key, nullptr);
  if (Code != ERROR_SUCCESS)
    throw std::runtime_error("cannot create a registry key for the test: " + std::to_string(Code));
  return Key;
}
}  // namespace

struct TRegistrySpace::TImpl {
  std::wstring Path;
  HKEY User = nullptr;
  HKEY Machine = nullptr;
};

TRegistrySpace::TRegistrySpace() : FImpl(std::make_unique<TImpl>()) {
  // Raised before the hives are touched, so the space that is already active keeps its
  // redirection.
  if (SpaceActive) throw std::logic_error("a registry space is already active in this process");
  std::random_device Random;
  // The process id and a random number keep apart the spaces of tests that run at the same time.
  FImpl->Path = std::wstring(TestSpaces) + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(Random());
  // Both keys are made before the first redirection; after it, HKEY_CURRENT_USER would name the
  // test's own key.
  FImpl->User = CreateUserKey(FImpl->Path + L"\\User");
  FImpl->Machine = CreateUserKey(FImpl->Path + L"\\Machine");
  if (RegOverridePredefKey(HKEY_CURRENT_USER, FImpl->User) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_LOCAL_MACHINE, FImpl->Machine) != ERROR_SUCCESS)
    throw std::runtime_error("cannot redirect the registry hives for the test");
  SpaceActive = true;
}

TRegistrySpace::~TRegistrySpace() {
  // A null key restores the predefined hive, so the deletions below reach the real one.
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  SpaceActive = false;
  RegCloseKey(FImpl->User);
  RegCloseKey(FImpl->Machine);
  // Removes the space's own key together with User and Machine below it.
  RegDeleteTreeW(HKEY_CURRENT_USER, FImpl->Path.c_str());
  // Removed once no other test's space is left in it; an error only means one is.
  RegDeleteKeyW(HKEY_CURRENT_USER, TestSpaces);
}
