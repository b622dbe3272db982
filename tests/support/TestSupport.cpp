#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

TTempDir::TTempDir() {
  std::string Pattern = (std::filesystem::temp_directory_path() / "updater-test-XXXXXX").string();
  if (!mkdtemp(Pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = Pattern;
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  // Read-only entries must not keep the folder alive.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ignored);
  for (auto& Entry : std::filesystem::recursive_directory_iterator(FPath, Ignored))
    std::filesystem::permissions(Entry.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 Ignored);
  std::filesystem::remove_all(FPath, Ignored);
}

void WriteFile(const std::string& APath, const std::string& AContent) {
  std::ofstream File(APath, std::ios::binary | std::ios::trunc);
  if (!File) throw std::runtime_error("cannot write " + APath);
  File << AContent;
}

std::string ReadFile(const std::string& APath) {
  std::ifstream File(APath, std::ios::binary);
  if (!File) throw std::runtime_error("cannot read " + APath);
  std::ostringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

TEnvGuard::TEnvGuard(const std::string& AName, const std::string& AValue) : FName(AName) {
  if (const char* Old = std::getenv(AName.c_str())) {
    FHadValue = true;
    FOldValue = Old;
  }
  setenv(AName.c_str(), AValue.c_str(), 1);
}

TEnvGuard::~TEnvGuard() {
  if (FHadValue)
    setenv(FName.c_str(), FOldValue.c_str(), 1);
  else
    unsetenv(FName.c_str());
}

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

std::vector<std::string> LogLines(const std::string& ALog) {
  // "dd.mm.yyyy hh:mm:ss " is 20 characters.
  std::vector<std::string> Lines;
  for (size_t Pos = 0; Pos < ALog.size();) {
    size_t End = ALog.find("\r\n", Pos);
    std::string Line = ALog.substr(Pos, End - Pos);
    Lines.push_back(Line.size() > 20 ? Line.substr(20) : Line);
    Pos = End == std::string::npos ? ALog.size() : End + 2;
  }
  return Lines;
}
