/*
 * Looks up functions in dynamic libraries, loading a library when the process does not have it
 * yet, and later drops one use of it. The system's own module list is the only state. An entry
 * point is valid only while its library stays loaded.
 */
#include "Modules.h"

#include <windows.h>

#include "SysExceptions.h"
#include "Win32Error.h"
#include "WideText.h"

namespace {
[[noreturn]] void RaiseLoaderError(const std::string& APath, const char* AWhat) {
  // Read first, before building the message can change it.
  DWORD Code = GetLastError();
  throw EOSError(ErrnoFromWin32(Code), std::string(AWhat) + " " + APath + " (Windows error " +
                                           std::to_string(Code) + ")");
}
}  // namespace

void* LibraryEntryPoint(const std::string& APath, const char* AName) {
  std::wstring Path = Utf8ToWide(APath);
  // A library loaded already is taken as it is, without one more use, so that one
  // unload releases it.
  HMODULE Module = GetModuleHandleW(Path.c_str());
  if (!Module) Module = LoadLibraryExW(Path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!Module) RaiseLoaderError(APath, "Cannot load the library");
  FARPROC Entry = GetProcAddress(Module, AName);
  if (!Entry) RaiseLoaderError(APath, (std::string("No entry point ") + AName + " in").c_str());
  return reinterpret_cast<void*>(Entry);
}

bool UnloadModuleOnce(const std::string& APath) {
  HMODULE Module = GetModuleHandleW(Utf8ToWide(APath).c_str());
  // False also when the library is not loaded.
  return Module && FreeLibrary(Module);
}
