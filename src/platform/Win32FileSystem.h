// The Win32 realisation of TFileSystem: the wide (UTF-16) API, the program's UTF-8
// paths converted at each call; '/' and '\' both separate names.
#pragma once

#include "FileSystem.h"

// Answers the program's file queries and changes directly from the system; it has no fields, so
// nothing is cached between calls. The two listings raise on failure. FileExists, DirectoryExists
// and GetFileKind treat a failure as absence and give no reason, while the other methods return
// false and leave the reason in the thread's last OS error.
class TWin32FileSystem : public TFileSystem {
 public:
  bool FileExists(const std::string& APath) override;
  bool DirectoryExists(const std::string& APath) override;
  bool ForceDirectories(const std::string& APath) override;
  std::vector<TSearchRec> ListFolder(const std::string& APath) override;
  std::vector<TSearchRec> ListMatching(const std::string& APath,
                                       const std::function<bool(const std::string&)>& AWanted) override;
  bool GetFileInfo(const std::string& APath, TSearchRec& AInfo) override;
  TFileKind GetFileKind(const std::string& APath, TSearchRec* AInfo = nullptr) override;
  bool RenameNoReplace(const std::string& AFrom, const std::string& ATo) override;
  bool RenameReplace(const std::string& AFrom, const std::string& ATo) override;
  bool LinkFile(const std::string& AFrom, const std::string& ATo) override;
  // With AFailIfExists false an existing target is deleted first, even a read-only one.
  bool CopyFile(const std::string& AFrom, const std::string& ATo, bool AFailIfExists) override;
  // Stops at the first file that fails; AFolders is not used.
  bool SyncWritten(const std::vector<std::string>& AFiles, const std::vector<std::string>& AFolders) override;
  bool SetFileTime(const std::string& APath, const TSystemTime& ALocal) override;
  bool SetReadOnly(const std::string& APath, bool AReadOnly) override;
  bool DeleteFile(const std::string& APath) override;
  bool RemoveDir(const std::string& APath) override;
};
