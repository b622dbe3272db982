// Helpers for the tests: a temporary folder removed with its contents at the end of
// the test, file writing and reading, and a guard that sets an environment variable
// for the duration of a test.
#pragma once

#include <string>
#include <vector>

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() joined with a relative name.
  std::string operator/(const std::string& AName) const { return FPath + "/" + AName; }

 private:
  std::string FPath;
};

void WriteFile(const std::string& APath, const std::string& AContent);
std::string ReadFile(const std::string& APath);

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

// The lines of a run log (CR LF line ends) without their time stamps.
std::vector<std::string> LogLines(const std::string& ALog);

// Runs a shell command line; gives its exit status and appends its output.
int RunCommand(const std::string& ACommand, std::string* AOutput = nullptr);
