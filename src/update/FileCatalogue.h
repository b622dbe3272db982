// The file catalogue: the files of one folder tree that belong to the client part,
// chosen by masks, each with its key (the path relative to the root, folders joined
// by backslashes), size, local last-write time to the millisecond and, on demand,
// its CRC-32. A list owns its TFileInfo objects. Used on the thread that runs the
// update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/DateTime.h"
#include "common/KsGenerics.h"
#include "platform/FileSystem.h"

// Whether TFileInfo::Equals also compares CRC-32 values; set only by
// TFileInfo::CompareFilesEquals, false until then.
extern bool CatalogueUseCRC;

class TFileInfo {
 public:
  TFileInfo(const std::string& AFileName, const std::string& AFilePath, int64_t ASize, TDateTime AFileTime);
  // One entry of the listing of folder APath.
  TFileInfo(const std::string& APath, const TSearchRec& ASearchRec);
  // The file at a full path; empty name and folder, size 0 and time 0 when there is
  // no such file.
  explicit TFileInfo(const std::string& AFullFileName);

  // Equal sizes and last-write times (exactly, to the millisecond), and equal CRC-32
  // values when CatalogueUseCRC is on. Names and folders are not compared. False
  // for no object.
  bool Equals(const TFileInfo* AObj) const;
  // True when both names are given, both files exist and are equal; sets
  // CatalogueUseCRC to AUseCRC for the comparison and leaves it so.
  static bool CompareFilesEquals(const std::string& AFileName1, const std::string& AFileName2, bool AUseCRC);

  const std::string& FileName() const { return FFileName; }
  // The folder that holds the file: a native path without trailing separator.
  const std::string& Path() const { return FPath; }
  int64_t Size() const { return FSize; }
  TDateTime FileTime() const { return FDT; }
  // Computed on first read (raises EFOpenError when the file cannot be read); a
  // file whose true CRC is 0 is read again each time.
  uint32_t GetCRC32() const;
  std::string GetFullPath() const;
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t AValue) { FTag = AValue; }

 private:
  void CalcCRC32() const;

  std::string FPath;
  std::string FFileName;
  TDateTime FDT = 0;
  mutable uint32_t FCRC32 = 0;
  int64_t FSize = 0;
  int32_t FTag = 0;
};

// Keys compared without regard to case; sorted by key after a successful build.
class TFilesList : public TStringList<TFileInfo> {
 public:
  TFilesList() : TStringList<TFileInfo>(false) {}

  // Clears the list and adds the files of ARootDir (a native folder) that the masks
  // (backslash-separated, one part per level) match; true when any was found. A
  // mask whose first part is empty or holds characters that a file name cannot
  // hold raises EArgumentException, a bad set EMaskException, a folder that cannot
  // be read EOSError; the list keeps what was added before.
  bool BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir);
  // A new list built as above, or no list (nullptr) when nothing was found. With
  // AWithStagedNames (the client folder's own listing) the list also holds the
  // staged names of the update transaction (".~new", ".~del") whose target a mask
  // matches, and keeps the names of all entries of each folder it read.
  static bool BuildFileList(const std::vector<std::string>& AMasks, const std::string& ARootDir,
                            std::unique_ptr<TFilesList>& AList, bool AWithStagedNames = false);
  // The names of all entries of each folder that the build read (native path ->
  // names, in the order the system gave them), kept with AWithStagedNames; taken
  // out of the list.
  std::unordered_map<std::string, std::vector<std::string>> TakeFolderNames() { return std::move(FFolderNames); }

 private:
  struct TMaskPart;
  void Build(const std::string& AFolder, const std::string& AKeyDir, size_t AOffset,
             const std::vector<TMaskPart>& AParts);
  bool Matches(const TMaskPart& APart, bool ALast, const std::string& AName) const;

  bool FWithStagedNames = false;
  std::unordered_map<std::string, std::vector<std::string>> FFolderNames;
};
