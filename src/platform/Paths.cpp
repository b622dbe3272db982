/*
 * Looks up each folder in the environment first, then falls back to the user database or a fixed
 * path. A folder it may have to create is made before its path is returned. The temporary folder
 * must also pass an ownership and permission check, whether it came from the environment or was
 * made here.
 */
#include "Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "FileSystem.h"
#include "OSError.h"
#include "SysExceptions.h"

namespace {
// A variable that is set but empty counts as unset and gives the default.
std::string EnvOr(const char* AName, const std::string& ADefault) {
  const char* Value = std::getenv(AName);
  return (Value && *Value) ? std::string(Value) : ADefault;
}

// Uses lstat, so a symbolic link fails even when its target would pass. Mode 0700 passes; 0750
// leaves 050 under the mask and fails.
bool IsPrivateFolder(const std::string& APath) {
  struct stat St {};
  if (lstat(APath.c_str(), &St) != 0) return false;
  return S_ISDIR(St.st_mode) && St.st_uid == geteuid() && (St.st_mode & 077) == 0;
}
}  // namespace

std::string GetHomeFolder() {
  if (const char* Home = std::getenv("HOME"); Home && *Home) return Home;
  struct passwd Pw {};
  struct passwd* Found = nullptr;
  std::vector<char> Buffer(16384);
  // A user without an entry gives 0 with Found null, so both are tested. The name points into
  // Buffer and must be copied out before returning.
  if (getpwuid_r(geteuid(), &Pw, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
    return Found->pw_dir;
  throw EOSError(ENOENT, "The home folder of the current user is unknown");
}

std::string GetRoamingAppDataFolder() {
  std::string Folder = EnvOr("XDG_DATA_HOME", GetHomeFolder() + "/.local/share");
  if (!FileSystem().ForceDirectories(Folder)) RaiseLastOSError();
  return Folder;
}

std::string RoamingAppDataFolderHint() { return "<XDG_DATA_HOME>"; }

std::string GetPrivateTempFolder() {
  std::string Runtime = EnvOr("XDG_RUNTIME_DIR", "");
  if (!Runtime.empty() && IsPrivateFolder(Runtime)) return Runtime;
  std::string Folder = EnvOr("TMPDIR", "/tmp") + "/updater-" + std::to_string(geteuid());
  // An existing folder is accepted here because earlier calls leave it behind; the check below
  // decides whether it can be used.
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST) RaiseOSError(errno);
  if (!IsPrivateFolder(Folder))
    throw EOSError(EACCES, "The temporary folder " + Folder + " is not private to the current user");
  return Folder;
}

std::string GetModuleFileName() {
  std::vector<char> Buffer(4096);
  ssize_t Length = readlink("/proc/self/exe", Buffer.data(), Buffer.size() - 1);
  if (Length < 0) RaiseOSError(errno);
  return std::string(Buffer.data(), static_cast<size_t>(Length));
}

std::string ResolvedPath(const std::string& APath) {
  std::error_code Error;
  std::filesystem::path Resolved = std::filesystem::weakly_canonical(APath, Error);
  if (Error) throw EOSError(Error.value(), "Cannot resolve the path \"" + APath + "\": " + Error.message());
  return Resolved.string();
}
