// Helpers for the tests: a temporary folder removed with its contents at the end of
// the test, file writing and reading, and a guard that sets an environment variable
// for the duration of a test.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

// The path with each "/" turned into the system's own separator (no change on
// POSIX): what the program's own joins give for a path that a test spells with "/".
std::string NativeSeparators(std::string APath);

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() joined with a relative name, "/" in it taken as the system's separator
  // (so that paths made here are spelled as the program's own joins spell them).
  std::string operator/(const std::string& AName) const { return NativeSeparators(FPath + "/" + AName); }

 private:
  std::string FPath;
};

void WriteFile(const std::string& APath, const std::string& AContent);
std::string ReadFile(const std::string& APath);
// Sets the file's last-write time (the last access is left alone).
void SetLastWriteTime(const std::string& APath, int64_t AUnixSeconds, long ANanoseconds = 0);
// Takes every write permission away (on Windows: sets the read-only attribute).
void MakeReadOnly(const std::string& APath);

class TEnvGuard {
 public:
  TEnvGuard(const std::string& AName, const std::string& AValue);
  ~TEnvGuard();
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

 private:
  std::string FName;
  bool FHadValue = false;
  std::string FOldValue;
};

// A registry of the test's own while it lives: on POSIX the hives are database files
// in a temporary folder (XDG_CONFIG_HOME and UPDATER_HKLM_DB point there); on Windows
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of this process are redirected to fresh
// keys below the user's HKCU\Software\Orvel Tests, deleted at the end. Tests that
// run at the same time each have their own; child processes see the real registry
// on Windows. One at a time per process.
class TRegistrySpace {
 public:
  TRegistrySpace();
  ~TRegistrySpace();
  TRegistrySpace(const TRegistrySpace&) = delete;
  TRegistrySpace& operator=(const TRegistrySpace&) = delete;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The lines of a run log (CR LF line ends) without their time stamps.
std::vector<std::string> LogLines(const std::string& ALog);

// The text of a run log as UTF-8 ("" when there is none): on Windows the log is
// written in the ANSI code page.
std::string ReadRunLog(const std::string& APath);
// Runs a shell command line; gives its exit status and appends its output.
int RunCommand(const std::string& ACommand, std::string* AOutput = nullptr);
