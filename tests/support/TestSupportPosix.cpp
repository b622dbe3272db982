#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "TestSupport.h"
#include "TestSupportOS.h"

std::string MakeTempFolder() {
  std::string Pattern = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
  return Pattern;
}

void SetEnv(const std::string& AName, const std::string& AValue) { setenv(AName.c_str(), AValue.c_str(), 1); }

void UnsetEnv(const std::string& AName) { unsetenv(AName.c_str()); }

int RunCommand(const std::string& ACommand, std::string* AOutput) {
  FILE* Pipe = popen(ACommand.c_str(), "r");
  if (!Pipe) return -1;
  char Buffer[4096];
  size_t Read;
  while ((Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    if (AOutput) AOutput->append(Buffer, Read);
  int Status = pclose(Pipe);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}
