/*
 * Turns backslash keys into native paths whose spelling matches what is on disk. Resolve walks a
 * key from the root down, and the names of each folder it meets are read once and kept in
 * FFolders, which the other look-ups share. The disk is not read again for such a folder, so files
 * made later have to be reported through NoteCreated.
 */
#include "ClientPaths.h"

#include <string_view>
#include <vector>

#include "common/NSysUtils.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "platform/Paths.h"

std::string NativeFolderPath(const std::string& APath) { return ToNativePath(NormalizePath(APath)); }

std::string NativeKey(const std::string& AKey) { return ToNativePath(AKey); }

std::string JoinNativePath(const std::string& AFolder, const std::string& ARelative) {
  return JoinPath(AFolder, ARelative);
}

bool IsContainedName(const std::string& AName) {
  std::string_view Rest(AName);
  if (!Rest.empty() && Rest.front() == '\\') Rest.remove_prefix(1);
  // The length 3 is given because the set contains a NUL, at which a plain C string would end.
  if (Rest.empty() || Rest.find_first_of(std::string_view(":/\0", 3)) != std::string_view::npos) return false;
  while (true) {
    size_t End = Rest.find('\\');
    std::string_view Component = Rest.substr(0, End);
    // A doubled or trailing backslash leaves an empty component: "REPORTS\" and "\\REPORTS" are
    // refused, while "\REPORTS\Main.frx" passes.
    if (Component.empty() || Component == "." || Component == "..") return false;
    if (End == std::string_view::npos) return true;
    Rest.remove_prefix(End + 1);
  }
}

// Folders are known without a separator at their end.
TClientPathResolver::TClientPathResolver(std::string ARoot) : FRoot(WithoutTrailingDelimiters(std::move(ARoot))) {}

void TClientPathResolver::AddName(TFolder& AFolder, const std::string& AName) {
  AFolder.Names.insert(AName);
  // The folded map is kept up to date only once it exists; FoldedSpelling builds it from Names
  // when first needed.
  if (AFolder.FoldedMade) AFolder.Folded.emplace(LowerCase(AName), AName);
}

std::string TClientPathResolver::FoldedSpelling(TFolder& AFolder, const std::string& AName) {
  if (!AFolder.FoldedMade) {
    AFolder.Folded.reserve(AFolder.Names.size());
    for (const std::string& Name : AFolder.Names) AFolder.Folded.emplace(LowerCase(Name), Name);
    AFolder.FoldedMade = true;
  }
  // emplace keeps an entry that is there and returns it, else adds this name. With "Main.frx" on
  // disk, "MAIN.FRX" gives "Main.frx"; an unknown "New.txt" is stored, and a later "NEW.TXT" gives
  // "New.txt". Names stays unchanged, so MayExist still says false for it.
  return AFolder.Folded.emplace(LowerCase(AName), AName).first->second;
}

bool TClientPathResolver::MayExist(const std::string& APath) const {
  auto Found = FFolders.find(ExtractFileDir(APath));
  return Found == FFolders.end() || Found->second.Names.count(ExtractFileName(APath)) > 0;
}

void TClientPathResolver::NoteCreated(const std::string& APath) {
  auto Found = FFolders.find(ExtractFileDir(APath));
  // A folder not read yet needs no note: its later listing will contain the file.
  if (Found != FFolders.end()) AddName(Found->second, ExtractFileName(APath));
}

void TClientPathResolver::Seed(const std::string& AFolder, std::vector<std::string> ANames) {
  auto [Entry, New] = FFolders.try_emplace(AFolder);
  // Replacing a known folder would lose its noted files and the spellings already planned.
  if (!New) return;
  Entry->second.Names.reserve(ANames.size());
  for (std::string& Name : ANames) Entry->second.Names.insert(std::move(Name));
}

void TClientPathResolver::Seed(std::unordered_map<std::string, std::vector<std::string>> AFolders) {
  for (auto& [Folder, Names] : AFolders) Seed(Folder, std::move(Names));
}

// The names in a folder, read once per run; a folder that does not exist (yet) has
// none.
TClientPathResolver::TFolder& TClientPathResolver::Folder(const std::string& APath) {
  auto Found = FFolders.find(APath);
  if (Found == FFolders.end()) {
    Seed(APath, FileSystem().ListNames(APath));
    Found = FFolders.find(APath);
  }
  return Found->second;
}

std::string TClientPathResolver::Resolve(const std::string& AKey) {
  std::string Path = FRoot;
  std::string Native = NativeKey(AKey);
  for (size_t Start = 0; Start <= Native.size();) {
    size_t End = Native.find_first_of(PathDelimiters, Start);
    if (End == std::string::npos) End = Native.size();
    std::string Component = Native.substr(Start, End - Start);
    Start = End + 1;
    // Leading, doubled and trailing separators are skipped, so an empty key resolves to the root
    // itself.
    if (Component.empty()) continue;
    if (Component == "." || Component == "..") throw ENError("Недопустимое имя файла: " + AKey, -1);
    TFolder& Current = Folder(Path);
    // A name not found as it is spelled takes the spelling of one that differs only
    // in case, or is to be created under its own.
    if (!Current.Names.count(Component)) Component = FoldedSpelling(Current, Component);
    // The corrected spelling becomes part of the path, so the next component is looked up in the
    // folder that really exists.
    Path = JoinNativePath(Path, Component);
  }
  return Path;
}

bool TClientPathResolver::ForceFolder(const std::string& AFolder) {
  if (FMadeFolders.count(AFolder)) return true;
  if (!FileSystem().ForceDirectories(AFolder)) return false;
  // Only a success is remembered; a folder that could not be made is tried again on the next call.
  FMadeFolders.insert(AFolder);
  return true;
}
