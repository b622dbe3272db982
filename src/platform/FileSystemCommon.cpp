#include "FileSystem.h"

#include <vector>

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
