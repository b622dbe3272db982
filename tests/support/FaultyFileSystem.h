// A file system for tests that stands in for files locked by other programs: it
// passes every call to the file system installed before it, except the calls that a
// rule makes fail (the n-th rename, copy, delete or attribute change whose path holds
// a given text), and counts the calls of each kind. Installs itself for its lifetime.
#pragma once

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/OSError.h"

class TFaultyFileSystem : public TFileSystem {
 public:
  // List counts the listings that describe entries (catalogues), ListNames the
  // listings of names alone.
  enum class TOp { List, ListNames, Rename, Copy, Delete, SetReadOnly };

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

  bool FileExists(const std::string& APath) override { return FInner->FileExists(APath); }
  bool DirectoryExists(const std::string& APath) override { return FInner->DirectoryExists(APath); }
  bool ForceDirectories(const std::string& APath) override { return FInner->ForceDirectories(APath); }
  std::vector<TSearchRec> ListFolder(const std::string& APath) override {
    Count(TOp::List);
    return FInner->ListFolder(APath);
  }
  std::vector<TSearchRec> ListMatching(const std::string& APath,
                                       const std::function<bool(const std::string&)>& AWanted) override {
    Count(TOp::List);
    return FInner->ListMatching(APath, AWanted);
  }
  std::vector<std::string> ListNames(const std::string& APath) override {
    Count(TOp::ListNames);
    return FInner->ListNames(APath);
  }
  bool GetFileInfo(const std::string& APath, TSearchRec& AInfo) override { return FInner->GetFileInfo(APath, AInfo); }
  bool RenameNoReplace(const std::string& AFrom, const std::string& ATo) override {
    return Allowed(TOp::Rename, AFrom + "\n" + ATo) && FInner->RenameNoReplace(AFrom, ATo);
  }
  bool CopyFile(const std::string& AFrom, const std::string& ATo, bool AFailIfExists) override {
    return Allowed(TOp::Copy, AFrom + "\n" + ATo) && FInner->CopyFile(AFrom, ATo, AFailIfExists);
  }
  bool SetFileTime(const std::string& APath, const TSystemTime& ALocal) override {
    return FInner->SetFileTime(APath, ALocal);
  }
  bool SetReadOnly(const std::string& APath, bool AReadOnly) override {
    return Allowed(TOp::SetReadOnly, APath) && FInner->SetReadOnly(APath, AReadOnly);
  }
  bool DeleteFile(const std::string& APath) override {
    return Allowed(TOp::Delete, APath) && FInner->DeleteFile(APath);
  }
  bool RemoveDir(const std::string& APath) override { return FInner->RemoveDir(APath); }

 private:
  struct TRule {
    TOp Op;
    std::string PathPart;
    int First;
    int Count;
    int Error;
    int Seen;
  };

  void Count(TOp AOp) {
    std::lock_guard<std::mutex> Guard(FLock);
    ++FCalls[AOp];
  }
  bool Allowed(TOp AOp, const std::string& APaths) {
    std::lock_guard<std::mutex> Guard(FLock);
    ++FCalls[AOp];
    for (TRule& Rule : FRules) {
      if (Rule.Op != AOp || APaths.find(Rule.PathPart) == std::string::npos) continue;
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
  std::vector<TRule> FRules;   // guarded by FLock
  std::map<TOp, int> FCalls;   // guarded by FLock
};
