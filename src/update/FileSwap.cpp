#include "FileSwap.h"

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "update/UpdaterTransaction.h"

namespace {

bool Exists(const std::string& APath) { return FileSystem().GetFileKind(APath) != TFileKind::None; }

// A file system that cannot give a file a second name.
bool IsNoLinkError(int ACode) {
  return ACode == EPERM || ACode == EXDEV || ACode == EMLINK || ACode == EOPNOTSUPP || ACode == ENOSYS;
}

// Removes what has the name, keeping the reason of a failure.
bool RemoveName(const std::string& APath) {
  return !Exists(APath) || TUpdaterTransaction::DeleteFileForced(APath) || GetLastOSError() == ENOENT;
}

// Whether the file holds the change's new version: a regular file with the staged
// file's size and time.
bool IsNewVersion(const std::string& APath, const TJournalEntry& AEntry) {
  TSearchRec Info;
  return FileSystem().GetFileKind(APath, &Info) == TFileKind::Regular && Info.Size == AEntry.Size &&
         JournalStamp(Info.LastWrite) == AEntry.Stamp;
}

}  // namespace

std::string StagedNameOf(const std::string& ATarget) { return ATarget + NewFileSuffix; }
std::string OldNameOf(const std::string& ATarget) { return ATarget + OldFileSuffix; }

bool IsSwappedIn(const TJournalEntry& AEntry) {
  if (AEntry.Kind == TJournalEntry::Remove) return !Exists(AEntry.Target);
  return !Exists(StagedNameOf(AEntry.Target)) && IsNewVersion(AEntry.Target, AEntry);
}

bool IsReadyToSwap(const TJournalEntry& AEntry) {
  return AEntry.Kind == TJournalEntry::Remove || IsNewVersion(StagedNameOf(AEntry.Target), AEntry);
}

bool KeepOldVersion(const TJournalEntry& AEntry) {
  if (AEntry.Kind == TJournalEntry::Add || !Exists(AEntry.Target)) return true;
  std::string Old = OldNameOf(AEntry.Target);
  if (!RemoveName(Old)) return false;
  if (AEntry.Kind == TJournalEntry::Replace) {
    if (FileSystem().LinkFile(AEntry.Target, Old)) return true;
    if (!IsNoLinkError(GetLastOSError())) return false;
  }
  return FileSystem().RenameNoReplace(AEntry.Target, Old);
}

bool PutNewVersion(const TJournalEntry& AEntry) {
  if (AEntry.Kind == TJournalEntry::Remove) return true;
  std::string Staged = StagedNameOf(AEntry.Target);
  if (AEntry.Kind == TJournalEntry::Replace) return FileSystem().RenameReplace(Staged, AEntry.Target);
  return FileSystem().RenameNoReplace(Staged, AEntry.Target);
}

void SwapBack(const TJournalEntry& AEntry) {
  std::string Staged = StagedNameOf(AEntry.Target), Old = OldNameOf(AEntry.Target);
  bool TargetExists = Exists(AEntry.Target), OldExists = Exists(Old);
  switch (AEntry.Kind) {
    case TJournalEntry::Replace:
      if (Exists(Staged)) {
        // Not in: the old version was kept under a second name (a link, which goes)
        // or moved there (where no links could be made, and it comes back).
        if (TargetExists && OldExists)
          RemoveName(Old);
        else if (OldExists)
          FileSystem().RenameNoReplace(Old, AEntry.Target);
        return;
      }
      if (!OldExists) return;  // the old version is gone: the new one stays
      // The new version keeps a second name before the old one takes the target's.
      if (TargetExists && !FileSystem().LinkFile(AEntry.Target, Staged))
        FileSystem().RenameNoReplace(AEntry.Target, Staged);
      FileSystem().RenameReplace(Old, AEntry.Target);
      return;
    case TJournalEntry::Add:
      if (!Exists(Staged) && TargetExists) FileSystem().RenameNoReplace(AEntry.Target, Staged);
      return;
    case TJournalEntry::Remove:
      if (!TargetExists && OldExists) FileSystem().RenameNoReplace(Old, AEntry.Target);
      return;
  }
}

bool DeleteOldVersion(const TJournalEntry& AEntry) {
  if (AEntry.Kind == TJournalEntry::Add) return true;
  return RemoveName(OldNameOf(AEntry.Target));
}
