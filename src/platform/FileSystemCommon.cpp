#include "FileSystem.h"

#include <vector>

// An ELF header or "#!". Where programs are known by their names' extensions,
// making one executable does nothing.
bool TFileSystem::IsProgramStart(std::string_view AHead) {
  return AHead.starts_with("\x7f" "ELF") || AHead.starts_with("#!");
}

bool TFileSystem::MakeExecutableIfProgram(const std::string& APath, std::string_view AHead) {
  return !IsProgramStart(AHead) || MakeProgramExecutable(APath);
}

std::vector<TSearchRec> TFileSystem::ListMatching(const std::string& APath,
                                                  const std::function<bool(const std::string&)>& AWanted) {
  std::vector<TSearchRec> Entries = ListFolder(APath);
  std::erase_if(Entries, [&](const TSearchRec& ARec) { return !AWanted(ARec.Name); });
  return Entries;
}

std::vector<std::string> TFileSystem::ListNames(const std::string& APath) {
  std::vector<std::string> Names;
  if (!DirectoryExists(APath)) return Names;  // a folder not made yet has no names
  for (TSearchRec& Rec : ListFolder(APath)) Names.push_back(std::move(Rec.Name));
  return Names;
}
