/*
 * Finds the user's folders, the running program's file and resolved paths through the wide Windows
 * API, and hands them out as UTF-8. Failures end in exceptions, so a returned text is a real
 * answer.
 */
#include <windows.h>
#include <shlobj.h>
// <windows.h> maps GetModuleFileName to GetModuleFileNameW; ours is another function.
#undef GetModuleFileName

#include "Paths.h"

#include <filesystem>

#include "OSError.h"
#include "PathNames.h"
#include "SysExceptions.h"
#include "Win32Error.h"
#include "WideText.h"

namespace {
// A folder of the shell (made when missing).
std::string KnownFolder(REFKNOWNFOLDERID AId, const char* AWhat) {
  PWSTR Path = nullptr;
  HRESULT Result = SHGetKnownFolderPath(AId, KF_FLAG_CREATE, nullptr, &Path);
  std::string Folder = SUCCEEDED(Result) ? WideToUtf8(Path) : std::string();
  // Freed before the throw below, so neither outcome leaks the shell's buffer.
  CoTaskMemFree(Path);
  if (!SUCCEEDED(Result)) throw EOSError(ENOENT, std::string("The ") + AWhat + " folder of the current user is unknown");
  return Folder;
}
}  // namespace

std::string GetHomeFolder() { return KnownFolder(FOLDERID_Profile, "home"); }

std::string GetRoamingAppDataFolder() { return KnownFolder(FOLDERID_RoamingAppData, "application data"); }

std::string RoamingAppDataFolderHint() { return "%APPDATA%"; }

// The user's temporary folder, which the system makes private to the user.
std::string GetPrivateTempFolder() {
  wchar_t Buffer[MAX_PATH + 1];
  DWORD Length = GetTempPathW(MAX_PATH + 1, Buffer);
  // On success the length leaves out the terminating zero; a larger number is the room needed, and
  // Buffer then holds no path.
  if (Length == 0 || Length > MAX_PATH) {
    FailWin32();
    RaiseLastOSError();
  }
  return WithoutTrailingDelimiters(WideToUtf8(std::wstring(Buffer, Length)));
}

std::string GetModuleFileName() {
  std::wstring Buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD Length = GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (Length == 0) {
      FailWin32();
      RaiseLastOSError();
    }
    // A path that was cut short fills the whole buffer, so only a smaller length proves it
    // complete: 260 of 260 units leads to a retry with 520.
    if (Length < Buffer.size()) return WideToUtf8(Buffer.substr(0, Length));
    Buffer.resize(Buffer.size() * 2);  // cut short: try again with more room
  }
}

std::string ResolvedPath(const std::string& APath) {
  std::error_code Error;
  // The existing front part is resolved through its links and the rest only normalized, so the
  // path's end need not exist yet.
  std::filesystem::path Resolved = std::filesystem::weakly_canonical(std::filesystem::path(Utf8ToWide(APath)), Error);
  if (Error) throw EOSError(Error.value(), "Cannot resolve the path \"" + APath + "\": " + Error.message());
  return WideToUtf8(Resolved.wstring());
}
