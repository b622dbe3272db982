// TUpdateManifest: what a release holds, in the small text format that
// update.manifest carries beside the reference copy:
//
//   Updater manifest 1
//   serial 42
//   expires 2027-01-31T00:00:00Z
//   file <sha256, 64 hex digits> <size in bytes> <key>
//   ...
//
// Lines end with "\n" (the last one too); the key, the path below the client folder
// with backslashes as the catalogue writes it, is the rest of its line. Parsing is
// strict: any other line, a second key that differs only in case, a key that leaves
// the folder, or a text above MaxManifestSize is refused. Plain value object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "trust/Sha256.h"

struct TManifestFile {
  std::string Key;
  int64_t Size = 0;
  TSha256::TDigest Sha256{};
};

class TUpdateManifest {
 public:
  static constexpr int FormatVersion = 1;
  static constexpr size_t MaxManifestSize = 64u << 20;

  // Raises ETrustError naming the line and what is wrong with it.
  static TUpdateManifest Parse(std::string_view AText);

  // The text that Parse reads back; files in the order added.
  std::string Text() const;

  int64_t Serial() const { return FSerial; }
  // Seconds since 1970-01-01 UTC after which the manifest is no longer accepted.
  int64_t Expires() const { return FExpires; }
  const std::vector<TManifestFile>& Files() const { return FFiles; }
  // The file of the key (compared without regard to ASCII case), or nullptr.
  const TManifestFile* Find(const std::string& AKey) const;

  void SetSerial(int64_t ASerial) { FSerial = ASerial; }
  void SetExpires(int64_t AExpires) { FExpires = AExpires; }
  // Raises ETrustError for a key that the format cannot hold or that is listed.
  void AddFile(TManifestFile AFile);

 private:
  int64_t FSerial = 0;
  int64_t FExpires = 0;
  std::vector<TManifestFile> FFiles;
  std::unordered_map<std::string, size_t> FIndex;  // folded key -> FFiles index
};

// "2027-01-31T00:00:00Z" for seconds since 1970 UTC, and back; ParseUtcTime is false
// for any other form or an impossible date.
std::string FormatUtcTime(int64_t ASeconds);
bool ParseUtcTime(std::string_view AText, int64_t& ASeconds);
