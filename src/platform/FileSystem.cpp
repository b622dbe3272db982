#include "FileSystem.h"

#include "PosixFileSystem.h"

#include <fstream>

namespace {
TPosixFileSystem PosixFileSystem;
TFileSystem* Installed = &PosixFileSystem;
}  // namespace

TFileSystem& FileSystem() { return *Installed; }

TFileSystem* SetFileSystem(TFileSystem* AFileSystem) {
  TFileSystem* Previous = Installed;
  Installed = AFileSystem ? AFileSystem : &PosixFileSystem;
  return Previous;
}

std::vector<TSearchRec> TFileSystem::ListMatching(const std::string& APath,
                                                  const std::function<bool(const std::string&)>& AWanted) {
  std::vector<TSearchRec> Entries = ListFolder(APath);
  std::erase_if(Entries, [&](const TSearchRec& ARec) { return !AWanted(ARec.Name); });
  return Entries;
}

std::vector<std::string> TFileSystem::ListNames(const std::string& APath) {
  std::vector<std::string> Names;
  try {
    for (TSearchRec& Rec : ListFolder(APath)) Names.push_back(std::move(Rec.Name));
  } catch (const std::exception&) {
    Names.clear();  // an unreadable folder has no names to offer
  }
  return Names;
}

bool TFileSystem::AppendToFile(const std::string& APath, const std::string& AData) {
  std::ofstream File(APath, std::ios::binary | std::ios::app);
  return File && File.write(AData.data(), static_cast<std::streamsize>(AData.size()));
}

bool DeleteFileForced(const std::string& APath) {
  FileSystem().SetReadOnly(APath, false);  // a failure shows in the delete below
  return FileSystem().DeleteFile(APath);
}
