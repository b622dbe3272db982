#include "ClientPaths.h"

#include <string_view>

#include "common/NSysUtils.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"

std::string NativeFolderPath(const std::string& APath) { return ToNativePath(NormalizePath(APath)); }

std::string NativeKey(const std::string& AKey) { return ToNativePath(AKey); }

std::string JoinNativePath(const std::string& AFolder, const std::string& ARelative) {
  if (AFolder.empty()) return ARelative;
  return AFolder.back() == '/' ? AFolder + ARelative : AFolder + '/' + ARelative;
}

bool IsContainedName(const std::string& AName) {
  std::string_view Rest(AName);
  if (!Rest.empty() && Rest.front() == '\\') Rest.remove_prefix(1);
  if (Rest.empty() || Rest.find_first_of(std::string_view(":/\0", 3)) != std::string_view::npos) return false;
  while (true) {
    size_t End = Rest.find('\\');
    std::string_view Component = Rest.substr(0, End);
    if (Component.empty() || Component == "." || Component == "..") return false;
    if (End == std::string_view::npos) return true;
    Rest.remove_prefix(End + 1);
  }
}

TClientPathResolver::TClientPathResolver(std::string ARoot) : FRoot(std::move(ARoot)) {
  while (FRoot.size() > 1 && FRoot.back() == '/') FRoot.pop_back();  // folders are known without it
}

void TClientPathResolver::AddName(TFolder& AFolder, const std::string& AName) {
  AFolder.Names.insert(AName);
  AFolder.Folded.emplace(LowerCase(AName), AName);
}

bool TClientPathResolver::MayExist(const std::string& APath) const {
  auto Found = FFolders.find(ExtractFileDir(APath));
  return Found == FFolders.end() || Found->second.Names.count(ExtractFileName(APath)) > 0;
}

void TClientPathResolver::NoteCreated(const std::string& APath) {
  auto Found = FFolders.find(ExtractFileDir(APath));
  if (Found != FFolders.end()) AddName(Found->second, ExtractFileName(APath));
}

// The names in a folder, read once per run; a folder that does not exist (yet) has
// none.
TClientPathResolver::TFolder& TClientPathResolver::Folder(const std::string& APath) {
  auto Found = FFolders.find(APath);
  if (Found != FFolders.end()) return Found->second;
  TFolder& Entry = FFolders[APath];
  for (const std::string& Name : FileSystem().ListNames(APath)) AddName(Entry, Name);
  return Entry;
}

std::string TClientPathResolver::Resolve(const std::string& AKey) {
  std::string Path = FRoot;
  std::string Native = NativeKey(AKey);
  for (size_t Start = 0; Start <= Native.size();) {
    size_t End = Native.find('/', Start);
    if (End == std::string::npos) End = Native.size();
    std::string Component = Native.substr(Start, End - Start);
    Start = End + 1;
    if (Component.empty()) continue;
    if (Component == "." || Component == "..") throw ENError("Недопустимое имя файла: " + AKey, -1);
    TFolder& Current = Folder(Path);
    if (!Current.Names.count(Component)) {
      auto Folded = Current.Folded.find(LowerCase(Component));
      if (Folded != Current.Folded.end())
        Component = Folded->second;
      else
        Current.Folded.emplace(LowerCase(Component), Component);  // to be created under this spelling
    }
    Path = JoinNativePath(Path, Component);
  }
  return Path;
}

bool TClientPathResolver::ForceFolder(const std::string& AFolder) {
  if (FMadeFolders.count(AFolder)) return true;
  if (!FileSystem().ForceDirectories(AFolder)) return false;
  FMadeFolders.insert(AFolder);
  return true;
}
