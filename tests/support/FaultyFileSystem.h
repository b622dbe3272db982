// A file system for tests that stands in for files locked by other programs, full
// disks and power cuts. It passes every call to the file system installed before
// it, except that:
// - a rule makes the calls of a kind fail (the n-th rename, link, copy, delete,
//   sync, write or attribute change whose path holds a given text);
// - a simulated crash at the n-th call that changes the disk freezes the disk from
//   that call on: it and every later changing call report success and do nothing,
//   as if the process had died there. LoseUnsyncedData then does what a power cut
//   does to data that was written but never synced: such files are emptied.
// It counts the calls of each kind. Installs itself for its lifetime.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/OSError.h"

// A path as the tests spell it: the engines name files natively ('\\' on Windows),
// the tests with '/'.
inline std::string SlashedPath(std::string APath) {
  std::replace(APath.begin(), APath.end(), '\\', '/');
  return APath;
}

class TFaultyFileSystem : public TFileSystem {
 public:
  // List counts the listings that describe entries (catalogues), ListNames the
  // listings of names alone; Write the creation of a file writer.
  enum class TOp { List, ListNames, Rename, Link, Copy, Delete, SetReadOnly, Sync, Write };

  TFaultyFileSystem() : FInner(SetFileSystem(this)) {}
  ~TFaultyFileSystem() override { SetFileSystem(FInner); }
  TFaultyFileSystem(const TFaultyFileSystem&) = delete;
  TFaultyFileSystem& operator=(const TFaultyFileSystem&) = delete;

  // Makes the calls of the kind whose path holds APathPart (any path when empty) fail
  // with AError, from the AFirst-th such call (counting from 1) for ACount calls.
  void Fail(TOp AOp, const std::string& APathPart, int AFirst = 1, int ACount = INT_MAX, int AError = EACCES) {
    std::lock_guard<std::mutex> Guard(FLock);
    FRules.push_back({AOp, APathPart, AFirst, ACount, AError, 0});
  }
  // Drops every rule: the calls succeed again.
  void Heal() {
    std::lock_guard<std::mutex> Guard(FLock);
    FRules.clear();
  }
  // How many calls of the kind were made (failed ones included).
  int Calls(TOp AOp) const {
    std::lock_guard<std::mutex> Guard(FLock);
    auto Found = FCalls.find(AOp);
    return Found == FCalls.end() ? 0 : Found->second;
  }

  // The disk freezes at the ANth call that changes it (counting from 1).
  void CrashAt(int ANth) {
    std::lock_guard<std::mutex> Guard(FLock);
    FCrashAt = ANth;
  }
  bool Crashed() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FCrashed;
  }
  // How many calls changed the disk (or would have, after the crash).
  int Changes() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FChanges;
  }
  // Empties every file whose data was written and not synced since.
  void LoseUnsyncedData() {
    std::lock_guard<std::mutex> Guard(FLock);
    for (const std::string& Path : FUnsynced) {
      std::unique_ptr<TFileWriter> Writer = FInner->CreateFileWriter(Path);
    }
    FUnsynced.clear();
  }

  bool FileExists(const std::string& APath) override { return FInner->FileExists(APath); }
  bool DirectoryExists(const std::string& APath) override { return FInner->DirectoryExists(APath); }
  bool ForceDirectories(const std::string& APath) override {
    return Frozen() || FInner->ForceDirectories(APath);
  }
  std::vector<TSearchRec> ListFolder(const std::string& APath) override {
    Throw(TOp::List, APath);
    return FInner->ListFolder(APath);
  }
  std::vector<TSearchRec> ListMatching(const std::string& APath,
                                       const std::function<bool(const std::string&)>& AWanted) override {
    Throw(TOp::List, APath);
    return FInner->ListMatching(APath, AWanted);
  }
  std::vector<std::string> ListNames(const std::string& APath) override {
    Throw(TOp::ListNames, APath);
    return FInner->ListNames(APath);
  }
  bool GetFileInfo(const std::string& APath, TSearchRec& AInfo) override { return FInner->GetFileInfo(APath, AInfo); }
  TFileKind GetFileKind(const std::string& APath, TSearchRec* AInfo = nullptr) override {
    return FInner->GetFileKind(APath, AInfo);
  }
  bool RenameNoReplace(const std::string& AFrom, const std::string& ATo) override {
    return Move(TOp::Rename, AFrom, ATo, [&] { return FInner->RenameNoReplace(AFrom, ATo); });
  }
  bool RenameReplace(const std::string& AFrom, const std::string& ATo) override {
    return Move(TOp::Rename, AFrom, ATo, [&] { return FInner->RenameReplace(AFrom, ATo); });
  }
  bool LinkFile(const std::string& AFrom, const std::string& ATo) override {
    return Move(TOp::Link, AFrom, ATo, [&] { return FInner->LinkFile(AFrom, ATo); });
  }
  bool CopyFile(const std::string& AFrom, const std::string& ATo, bool AFailIfExists) override {
    if (!Allowed(TOp::Copy, AFrom + "\n" + ATo)) return false;
    if (Frozen()) return true;
    Written(ATo);
    return FInner->CopyFile(AFrom, ATo, AFailIfExists);
  }
  bool SyncWritten(const std::vector<std::string>& AFiles, const std::vector<std::string>& AFolders) override {
    if (!Allowed(TOp::Sync, AFiles.empty() ? std::string() : AFiles.front())) return false;
    if (Frozen()) return true;
    if (!FInner->SyncWritten(AFiles, AFolders)) return false;
    std::lock_guard<std::mutex> Guard(FLock);
    FUnsynced.clear();  // the syncs of the file system write everything
    return true;
  }
  bool SetFileTime(const std::string& APath, const TSystemTime& ALocal) override {
    return Frozen() || FInner->SetFileTime(APath, ALocal);
  }
  bool SetReadOnly(const std::string& APath, bool AReadOnly) override {
    return Allowed(TOp::SetReadOnly, APath) && (Frozen() || FInner->SetReadOnly(APath, AReadOnly));
  }
  bool DeleteFile(const std::string& APath) override {
    if (!Allowed(TOp::Delete, APath)) return false;
    if (Frozen()) return true;
    if (!FInner->DeleteFile(APath)) return false;
    std::lock_guard<std::mutex> Guard(FLock);
    FUnsynced.erase(APath);
    return true;
  }
  bool RemoveDir(const std::string& APath) override { return Frozen() || FInner->RemoveDir(APath); }
  bool AppendToFile(const std::string& APath, const std::string& AData) override {
    if (Frozen()) return true;
    Written(APath);
    return FInner->AppendToFile(APath, AData);
  }
  std::unique_ptr<TFileWriter> CreateFileWriter(const std::string& APath) override {
    if (!Allowed(TOp::Write, APath)) return nullptr;
    if (Frozen()) return std::make_unique<TWriter>(*this, nullptr);
    Written(APath);
    std::unique_ptr<TFileWriter> Inner = FInner->CreateFileWriter(APath);
    return Inner ? std::make_unique<TWriter>(*this, std::move(Inner)) : nullptr;
  }
  bool CopyMode(const std::string& AFrom, const std::string& ATo) override {
    return Frozen() || FInner->CopyMode(AFrom, ATo);
  }
  bool MakeProgramExecutable(const std::string& APath) override {
    return Frozen() || FInner->MakeProgramExecutable(APath);
  }

 private:
  struct TRule {
    TOp Op;
    std::string PathPart;
    int First;
    int Count;
    int Error;
    int Seen;
  };

  // A writer whose writes stop when the disk freezes.
  class TWriter : public TFileWriter {
   public:
    TWriter(TFaultyFileSystem& AOwner, std::unique_ptr<TFileWriter> AInner)
        : FOwner(AOwner), FInner(std::move(AInner)) {}
    bool Write(const char* AData, size_t ASize) override {
      return !FInner || FOwner.Crashed() || FInner->Write(AData, ASize);
    }
    bool SetSize(int64_t ASize) override { return !FInner || FOwner.Crashed() || FInner->SetSize(ASize); }

   private:
    TFaultyFileSystem& FOwner;
    std::unique_ptr<TFileWriter> FInner;
  };

  // Counts a call that changes the disk; true once the disk is frozen.
  bool Frozen() {
    std::lock_guard<std::mutex> Guard(FLock);
    ++FChanges;
    if (FCrashAt > 0 && FChanges >= FCrashAt) FCrashed = true;
    return FCrashed;
  }
  void Written(const std::string& APath) {
    std::lock_guard<std::mutex> Guard(FLock);
    FUnsynced.insert(APath);
  }
  // A rename or a link, when the rules allow it. The data keeps its unsynced state
  // under the new name: a link shares it with the old name, a rename takes it over.
  template <typename TDo>
  bool Move(TOp AOp, const std::string& AFrom, const std::string& ATo, TDo ADo) {
    if (!Allowed(AOp, AFrom + "\n" + ATo)) return false;
    if (Frozen()) return true;
    if (!ADo()) return false;
    std::lock_guard<std::mutex> Guard(FLock);
    bool Unsynced = AOp == TOp::Link ? FUnsynced.count(AFrom) > 0 : FUnsynced.erase(AFrom) > 0;
    FUnsynced.erase(ATo);
    if (Unsynced) FUnsynced.insert(ATo);
    return true;
  }
  // Listings fail by raising, as the platform's do.
  void Throw(TOp AOp, const std::string& APath) {
    if (!Allowed(AOp, APath)) RaiseLastOSError();
  }
  bool Allowed(TOp AOp, const std::string& APaths) {
    std::lock_guard<std::mutex> Guard(FLock);
    ++FCalls[AOp];
    for (TRule& Rule : FRules) {
      if (Rule.Op != AOp || SlashedPath(APaths).find(SlashedPath(Rule.PathPart)) == std::string::npos) continue;
      int Number = ++Rule.Seen;
      if (Number >= Rule.First && Number - Rule.First < Rule.Count) {
        SetLastOSError(Rule.Error);
        return false;
      }
    }
    return true;
  }

  TFileSystem* FInner;
  mutable std::mutex FLock;
  std::vector<TRule> FRules;       // guarded by FLock
  std::map<TOp, int> FCalls;       // guarded by FLock
  int FCrashAt = 0;                // guarded by FLock
  int FChanges = 0;                // guarded by FLock
  bool FCrashed = false;           // guarded by FLock
  std::set<std::string> FUnsynced; // guarded by FLock
};
