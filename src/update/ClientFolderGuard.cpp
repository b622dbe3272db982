/*
 * Keeps update runs apart by a lock file and settles a commit that was cut short.
 * RecoverClientFolder reads the journal, looks at the state of the files it names and then moves
 * all of them in one direction, forward or back. It takes no lock itself, so the guard from
 * Acquire has to be held before it is called. The journal goes last, so a recovery that is itself
 * cut short can be taken up by the next run.
 */
#include "ClientFolderGuard.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/SysExceptions.h"
#include "update/ClientPaths.h"
#include "update/CommitJournal.h"
#include "update/FileSwap.h"

namespace {

bool IsNoRightError(int ACode) { return ACode == EACCES || ACode == EPERM || ACode == EROFS; }

void SyncFoldersOf(const std::vector<TJournalEntry>& AEntries) {
  // The set names a folder once, however many of its files were swapped.
  std::set<std::string> Folders;
  for (const TJournalEntry& Entry : AEntries) Folders.insert(ExtractFileDir(Entry.Target));
  if (!FileSystem().SyncWritten({}, {Folders.begin(), Folders.end()})) RaiseLastOSError();
}

int RollForward(const std::vector<TJournalEntry>& AEntries) {
  int Count = 0;
  for (const TJournalEntry& Entry : AEntries) {
    // Entries that the killed run had finished are passed over and not counted: with 3 of 5
    // already in, the result is 2.
    if (IsSwappedIn(Entry)) continue;
    if (!KeepOldVersion(Entry) || !PutNewVersion(Entry)) {
      std::string Text = "Не удалось обновить файл: " + Entry.Target;
      WriteLog(Text);
      throw ENError(Text, -1);
    }
    ++Count;
  }
  // The folders are synced before any old version is deleted, so the swaps are on disk before the
  // way back is given up.
  SyncFoldersOf(AEntries);
  for (const TJournalEntry& Entry : AEntries) DeleteOldVersion(Entry);  // one that stays is met again
  return Count;
}

int RollBack(const std::vector<TJournalEntry>& AEntries) {
  int Count = 0;
  for (auto Entry = AEntries.rbegin(); Entry != AEntries.rend(); ++Entry) {
    // Counted before the swap back, which changes the state being tested. SwapBack is called for
    // the other entries as well, since one may have stopped between its two steps.
    if (IsSwappedIn(*Entry)) ++Count;
    SwapBack(*Entry);
  }
  SyncFoldersOf(AEntries);
  return Count;
}

}  // namespace

TClientFolderGuard::TClientFolderGuard(std::unique_ptr<TFileLock> ALock) : FLock(std::move(ALock)) {}
// Defined here because the header only declares TFileLock, and deleting it needs the full type.
TClientFolderGuard::~TClientFolderGuard() = default;

std::unique_ptr<TClientFolderGuard> TClientFolderGuard::Acquire(const std::string& AClientFolder, int AWaitMs) {
  std::string Folder = JoinNativePath(AClientFolder, OwnFolderName);
  std::unique_ptr<TFileLock> Lock;
  try {
    if (!FileSystem().ForceDirectories(Folder)) RaiseLastOSError();
    Lock = TFileLock::Acquire(JoinNativePath(Folder, "lock"), AWaitMs);
    // Null means only that the wait ran out; missing rights lead to a guard whose FLock is null.
    if (!Lock) return nullptr;
  } catch (const EOSError& E) {
    if (!IsNoRightError(E.ErrorCode())) throw;
    // Nothing in such a folder can be changed, so there is nothing to keep apart.
    WriteLog("Папка клиента недоступна для записи, работа без блокировки: " + AClientFolder);
  }
  return std::unique_ptr<TClientFolderGuard>(new TClientFolderGuard(std::move(Lock)));
}

void RecoverClientFolder(const std::string& AClientFolder) {
  TCommitJournal Journal(AClientFolder);
  std::vector<TJournalEntry> Entries;
  try {
    if (!Journal.Read(Entries)) return;
  } catch (const Exception& E) {
    // Nothing can be done from it safely; every name holds a whole version anyway.
    WriteLog(E.Message());
    Journal.Remove();
    return;
  }
  // A single entry that is neither in place nor ready turns the whole commit back. With 4 of 10 in
  // and 6 ready, the 6 are swapped in; if one of those is incomplete, the 4 are put back.
  bool Forward = std::all_of(Entries.begin(), Entries.end(),
                             [](const TJournalEntry& E) { return IsSwappedIn(E) || IsReadyToSwap(E); });
  if (Forward) {
    int Count = RollForward(Entries);
    WriteLog("Interrupted update completed: " + std::to_string(Count) + " of " + std::to_string(Entries.size()) +
             " files swapped in now");
  } else {
    int Count = RollBack(Entries);
    WriteLog("Interrupted update rolled back: " + std::to_string(Count) + " of " + std::to_string(Entries.size()) +
             " files put back");
  }
  Journal.Remove();
}
