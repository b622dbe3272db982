/*
 * Provides the system-dependent test helpers through POSIX calls, and builds the registry space
 * from a temporary folder and two environment guards.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "TestSupport.h"
#include "TestSupportOS.h"
#include "platform/Registry.h"

std::string MakeTempFolder() {
  // mkdtemp replaces the six X characters in place, so Pattern then holds the real name.
  std::string Pattern = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
  return Pattern;
}

void SetEnv(const std::string& AName, const std::string& AValue) { setenv(AName.c_str(), AValue.c_str(), 1); }

void UnsetEnv(const std::string& AName) { unsetenv(AName.c_str()); }

void SetLastWriteTime(const std::string& APath, int64_t AUnixSeconds, long ANanoseconds) {
  // The first entry is the access time, the second the write time.
  timespec Times[2] = {{0, UTIME_OMIT}, {AUnixSeconds, ANanoseconds}};
  if (utimensat(AT_FDCWD, APath.c_str(), Times, 0) != 0) throw std::runtime_error("cannot set the time of " + APath);
}

int RunCommand(const std::string& ACommand, std::string* AOutput) {
  FILE* Pipe = popen(ACommand.c_str(), "r");
  if (!Pipe) return -1;
  char Buffer[4096];
  size_t Read;
  // The pipe is drained even when no output is wanted, so the command cannot block on a full pipe.
  while ((Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    if (AOutput) AOutput->append(Buffer, Read);
  int Status = pclose(Pipe);
  // A command ended by a signal has no exit status and gives -1.
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

struct TRegistrySpace::TImpl {
  // Dir comes first because the guards use its path; destruction in reverse restores the variables
  // before the folder goes.
  TTempDir Dir;
  TEnvGuard User{"XDG_CONFIG_HOME", Dir.Path()};
  TEnvGuard Machine{HklmDatabaseVariable, Dir / "hklm.db"};
};

TRegistrySpace::TRegistrySpace() : FImpl(std::make_unique<TImpl>()) {}

TRegistrySpace::~TRegistrySpace() = default;
