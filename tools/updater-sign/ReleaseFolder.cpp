/*
 * Lists the files of a release folder, builds a manifest from them and checks a folder against
 * one. BuildManifest and CheckFolder both start from ReleaseFiles, so the same names are left out
 * when listing and when checking.
 */
#include "ReleaseFolder.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "trust/TrustError.h"

namespace {

bool EndsWith(const std::string& AText, const char* AEnd) {
  std::string End(AEnd);
  // The size test keeps the subtraction from wrapping below zero for a short name.
  return AText.size() >= End.size() && AText.compare(AText.size() - End.size(), End.size(), End) == 0;
}

bool IsReleaseName(const std::string& AKey, const std::string& AName) {
  if (AKey == "update.manifest" || AKey == "update.manifest.sig") return false;
  return !EndsWith(AName, ".~new") && !EndsWith(AName, ".~del");
}

void Walk(const std::string& AFolder, const std::string& AKeyDir,
          std::vector<std::pair<std::string, std::string>>& AFiles) {
  for (const TSearchRec& Entry : FileSystem().ListFolder(AFolder)) {
    std::string Path = AFolder + "/" + Entry.Name;
    // Keys join names with a backslash on every platform, while Path keeps the slash for file
    // access.
    std::string Key = AKeyDir.empty() ? Entry.Name : AKeyDir + "\\" + Entry.Name;
    if (Entry.IsDirectory) {
      if (Entry.Name != ".~updater") Walk(Path, Key, AFiles);
    } else if (IsReleaseName(Key, Entry.Name) && FileSystem().GetFileKind(Path) == TFileKind::Regular) {
      AFiles.emplace_back(Key, Path);
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReleaseFiles(const std::string& AFolder) {
  if (!FileSystem().DirectoryExists(AFolder)) throw ETrustError("no folder " + AFolder);
  std::vector<std::pair<std::string, std::string>> Files;
  Walk(AFolder, "", Files);
  // Sorted by key, so the result does not depend on the order in which the file system lists
  // entries.
  std::sort(Files.begin(), Files.end());
  return Files;
}

TUpdateManifest BuildManifest(const std::string& AFolder, int64_t ASerial, int64_t AExpires) {
  TUpdateManifest Manifest;
  Manifest.SetSerial(ASerial);
  Manifest.SetExpires(AExpires);
  for (const auto& [Key, Path] : ReleaseFiles(AFolder)) {
    TManifestFile File;
    File.Key = Key;
    // FileSha256 also fills in File.Size, so the size and digest come from one call.
    File.Sha256 = FileSha256(Path, File.Size);
    Manifest.AddFile(std::move(File));
  }
  if (Manifest.Files().empty()) throw ETrustError("no file to list in " + AFolder);
  return Manifest;
}

std::vector<std::string> CheckFolder(const std::string& AFolder, const TUpdateManifest& AManifest) {
  std::vector<std::string> Problems;
  std::vector<std::pair<std::string, std::string>> Files = ReleaseFiles(AFolder);
  size_t Found = 0;
  for (const auto& [Key, Path] : Files) {
    const TManifestFile* Listed = AManifest.Find(Key);
    if (!Listed) {
      Problems.push_back(Key + ": not listed");
      continue;
    }
    ++Found;
    int64_t Size = 0;
    TSha256::TDigest Digest = FileSha256(Path, Size);
    // A different size is reported alone; the digests are compared just when the sizes agree.
    if (Size != Listed->Size)
      Problems.push_back(Key + ": " + std::to_string(Size) + " bytes, listed " + std::to_string(Listed->Size));
    else if (Digest != Listed->Sha256)
      Problems.push_back(Key + ": SHA-256 differs");
  }
  // With 3 entries listed and 2 found, this search names the absent one. Entries are matched by
  // address, as Find points into the manifest's own list.
  if (Found != AManifest.Files().size())
    for (const TManifestFile& File : AManifest.Files())
      if (std::none_of(Files.begin(), Files.end(), [&](const auto& AFile) { return AManifest.Find(AFile.first) == &File; }))
        Problems.push_back(File.Key + ": listed, missing");
  return Problems;
}
