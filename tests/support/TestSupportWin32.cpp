#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "TestSupport.h"
#include "TestSupportOS.h"

std::string MakeTempFolder() {
  std::random_device Random;
  std::filesystem::path Base = std::filesystem::temp_directory_path();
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

int RunCommand(const std::string& ACommand, std::string* AOutput) {
  FILE* Pipe = _popen(ACommand.c_str(), "rb");
  if (!Pipe) return -1;
  char Buffer[4096];
  size_t Read;
  while ((Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    if (AOutput) AOutput->append(Buffer, Read);
  return _pclose(Pipe);
}
