#include "UpdaterTransaction.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <future>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/SysExceptions.h"
#include "ui/Application.h"
#include "update/FileSwap.h"
#include "update/InUseRetry.h"

namespace {

// The one transaction of the running update, destroyed at the latest at exit.
std::unique_ptr<TUpdaterTransaction> GTransaction;

// Below this many changes the old versions are deleted on the caller's thread alone;
// from there on this many threads help it.
constexpr size_t ParallelDeleteMinimum = 16;
constexpr int DeleteHelpers = 3;

std::string TargetOf(const std::string& AStagedName) {
  return AStagedName.substr(0, AStagedName.size() - std::min(AStagedName.size(), StagingSuffixLength));
}

bool EndsWithText(const std::string& AText, const std::string& AEnd) {
  return AText.size() >= AEnd.size() && SameText(AText.substr(AText.size() - AEnd.size()), AEnd);
}

bool IsOutOfSpace(int ACode) { return IsOutOfSpaceError(ACode); }

// Inserts the name into a list sorted without regard to case; false when present.
template <class TList, class TKeyOf>
bool InsertSorted(TList& AList, typename TList::value_type AValue, TKeyOf AKeyOf) {
  const std::string& Key = AKeyOf(AValue);
  // The engines stage files in key order, so a name mostly goes to the end.
  if (AList.empty() || CompareText(AKeyOf(AList.back()), Key) < 0) {
    AList.push_back(std::move(AValue));
    return true;
  }
  auto Where = std::lower_bound(AList.begin(), AList.end(), Key, [&](const auto& AItem, const std::string& AKey) {
    return CompareText(AKeyOf(AItem), AKey) < 0;
  });
  if (Where != AList.end() && SameText(AKeyOf(*Where), Key)) return false;
  AList.insert(Where, std::move(AValue));
  return true;
}

// The system's reason of a failed step, for the log.
void LogFailure(const std::string& AWhat) {
  int Code = GetLastOSError();
  WriteLog("Ошибка: " + AWhat + " (" + SysErrorMessage(Code) + ")");
}

[[noreturn]] void RaiseLogged(const std::string& AText) {
  ENError Error(AText, -1);
  LogException(Error);
  throw Error;
}

// The folders that hold the targets: their entries change in the commit.
std::vector<std::string> FoldersOf(const std::vector<TJournalEntry>& APlan) {
  std::set<std::string> Folders;
  for (const TJournalEntry& Entry : APlan) Folders.insert(ExtractFileDir(Entry.Target));
  return {Folders.begin(), Folders.end()};
}

}  // namespace

bool IsStagingName(const std::string& AFileName) {
  return EndsWithText(AFileName, NewFileSuffix) || EndsWithText(AFileName, OldFileSuffix);
}

void TUpdaterTransaction::GlobalInitInstance(const std::string& AClientFolder) {
  GTransaction.reset();
  GTransaction = std::make_unique<TUpdaterTransaction>();
  GTransaction->FClientFolder = AClientFolder;
}

void TUpdaterTransaction::GlobalFreeInstance() { GTransaction.reset(); }

void TUpdaterTransaction::GlobalAddChange(const std::string& AFileName, TActionUpdate AAction) {
  if (GTransaction) GTransaction->AddChange(AFileName, AAction);
}

void TUpdaterTransaction::GlobalCommitChanges() {
  if (!GTransaction) GTransaction = std::make_unique<TUpdaterTransaction>();
  GTransaction->CommitChanges();
}

void TUpdaterTransaction::GlobalRollbackChanges() {
  if (!GTransaction) GTransaction = std::make_unique<TUpdaterTransaction>();
  // Called while the failure is handled: a system error (a full disk) says what
  // the rollback must clean up.
  if (std::exception_ptr Failure = std::current_exception()) {
    try {
      std::rethrow_exception(Failure);
    } catch (const EOSError& E) {
      GTransaction->FFailure = E.ErrorCode();
    } catch (...) {
      // any other failure leaves the staged files for the next run
    }
  }
  GTransaction->RollbackChanges();
}

void TUpdaterTransaction::GlobalNoteWritten(const std::string& AStaged) {
  if (GTransaction) GTransaction->FWritten.push_back(AStaged);
}

void TUpdaterTransaction::GlobalNoteLeftover(const std::string& AStaged) {
  if (GTransaction) GTransaction->FLeftovers.push_back(AStaged);
}

void TUpdaterTransaction::GlobalNoteFailure(int AOSError) {
  if (GTransaction) GTransaction->FFailure = AOSError;
}

TTransactionScope::TTransactionScope(const std::string& AClientFolder) {
  TUpdaterTransaction::GlobalInitInstance(AClientFolder);
}
TTransactionScope::~TTransactionScope() { TUpdaterTransaction::GlobalFreeInstance(); }

TUpdaterTransaction* TUpdaterTransaction::Instance() { return GTransaction.get(); }

void TUpdaterTransaction::MoveAside(const std::string& AFileName) {
  std::string Old = AFileName + OldFileSuffix;
  if (FileSystem().GetFileKind(Old) != TFileKind::None &&
      !RetryWhileInUse([&] { return DeleteFileForced(Old) || GetLastOSError() == ENOENT; }))
    RaiseOSError(GetLastOSError(), Old);
  GlobalAddChange(Old, actDelete);
}

bool TUpdaterTransaction::DeleteFileForced(const std::string& AFileName) {
  if (FileSystem().DeleteFile(AFileName)) return true;
  int Refused = GetLastOSError();
  TSearchRec Info;
  bool ReadOnly = FileSystem().GetFileKind(AFileName) == TFileKind::Regular &&
                  FileSystem().GetFileInfo(AFileName, Info) && Info.ReadOnly;
  if ((Refused == EACCES || Refused == EPERM) && ReadOnly && FileSystem().SetReadOnly(AFileName, false))
    return FileSystem().DeleteFile(AFileName);
  SetLastOSError(Refused);
  return false;
}

void TUpdaterTransaction::AddChange(const std::string& AFileName, TActionUpdate AAction) {
  InsertSorted(FChangesList, TChange{AFileName, AAction}, [](const TChange& C) -> const std::string& {
    return C.FileName;
  });
}

bool TUpdaterTransaction::HasChange(const std::string& AFileName) const {
  auto Where = std::lower_bound(FChangesList.begin(), FChangesList.end(), AFileName,
                                [](const TChange& C, const std::string& AKey) { return CompareText(C.FileName, AKey) < 0; });
  return Where != FChangesList.end() && SameText(Where->FileName, AFileName);
}

// One entry per target, in the order of the names: a staged copy of a target that
// is also moved aside replaces it, one alone adds it, a target moved aside alone
// is removed.
std::vector<TJournalEntry> TUpdaterTransaction::BuildPlan() const {
  std::vector<TJournalEntry> Plan;
  for (const TChange& Change : FChangesList) {
    std::string Target = TargetOf(Change.FileName);
    bool Copy = Change.Action == actCopy;
    bool Paired = HasChange(Target + (Copy ? OldFileSuffix : NewFileSuffix));
    if (Paired && !Copy) continue;  // the copy's entry stands for both
    TJournalEntry Entry;
    Entry.Kind = Copy ? (Paired ? TJournalEntry::Replace : TJournalEntry::Add) : TJournalEntry::Remove;
    Entry.Target = Target;
    Plan.push_back(std::move(Entry));
  }
  return Plan;
}

void TUpdaterTransaction::CommitChanges() {
  FPlan = BuildPlan();
  if (!FPlan.empty()) {
    // Every staged file must be complete and durable before the first target
    // changes: the journal promises them to the next run. One sync serves both.
    std::vector<std::string> Staged = NoteStagedVersions();
    std::vector<std::string> Folders = FoldersOf(FPlan);
    if (FClientFolder.empty()) {
      if (!FileSystem().SyncWritten(Staged, Folders)) RaiseLastOSError();
    } else {
      Folders.push_back(FClientFolder);
      TCommitJournal(FClientFolder).Write(FPlan, Staged, Folders);
      FJournalWritten = true;
    }
    for (const TJournalEntry& Entry : FPlan) SwapIn(Entry);
    if (!FileSystem().SyncWritten({}, FoldersOf(FPlan))) RaiseLastOSError();
    // Every change is in: the update is complete whatever happens from here on.
    DeleteOldVersions(FPlan);
    if (FJournalWritten) {
      try {
        TCommitJournal(FClientFolder).RemoveAfterCommit();
      } catch (const std::exception& E) {
        // The next run finds every change in and only deletes the old versions.
        WriteLog(std::string("Журнал обновления не удалён: ") + E.what());
      }
      FJournalWritten = false;
    }
  }
  RemoveUnusedLeftovers();
}

// The size and time of each staged file go into the plan; gives their names.
std::vector<std::string> TUpdaterTransaction::NoteStagedVersions() {
  std::vector<std::string> Staged;
  for (TJournalEntry& Entry : FPlan) {
    if (Entry.Kind == TJournalEntry::Remove) continue;
    std::string Name = StagedNameOf(Entry.Target);
    TSearchRec Info;
    if (FileSystem().GetFileKind(Name, &Info) != TFileKind::Regular)
      RaiseLogged("Не удалось скопировать файл: " + Entry.Target);
    Entry.Size = Info.Size;
    Entry.Stamp = JournalStamp(Info.LastWrite);
    Staged.push_back(Name);
  }
  return Staged;
}

void TUpdaterTransaction::SwapIn(const TJournalEntry& AEntry) {
  KeepOldVersionWithRetries(AEntry);
  if (!RetryWhileInUse([&] { return PutNewVersion(AEntry); })) {
    LogFailure("файл " + AEntry.Target + " не заменён");
    RaiseLogged("Не удалось скопировать файл: " + AEntry.Target);
  }
  if (AEntry.Kind != TJournalEntry::Remove)
    InsertSorted(FCommitedChanges, AEntry.Target, [](const std::string& S) -> const std::string& { return S; });
}

void TUpdaterTransaction::KeepOldVersionWithRetries(const TJournalEntry& AEntry) {
  // A file in use may be released in a moment; the windows stay responsive.
  if (RetryWhileInUse([&] { return KeepOldVersion(AEntry); }, KeepOldAttempts, -1, KeepOldWaitStepMs)) return;
  LogFailure("старая версия файла " + AEntry.Target + " не сохранена");
  std::string Text = "Не удалось обновить файл: " + AEntry.Target;
  WriteLog(Text);
  throw ENError(Text, -1);
}

// An old version that cannot be deleted now stays as a left-over, which a later
// run removes. Freeing the blocks and cached pages of the old versions is much of
// the commit of a small update, and much of it is waiting for the disk (a file
// system that discards freed blocks does it as each file goes), so helper threads,
// more than the processors when need be, take files in turn with the caller's. A
// thread that cannot be started is no failure: the update is complete by now, and
// the threads that run delete every file. The failures are logged here, on the
// caller's thread.
void TUpdaterTransaction::DeleteOldVersions(const std::vector<TJournalEntry>& APlan) {
  std::vector<std::optional<int>> Failures(APlan.size());  // the error of each that stays
  std::atomic<size_t> Next{0};
  auto DeleteNext = [&] {
    for (size_t I; (I = Next.fetch_add(1)) < APlan.size();)
      if (!DeleteOldVersion(APlan[I])) Failures[I] = GetLastOSError();
  };
  std::vector<std::future<void>> Helpers;
  if (APlan.size() >= ParallelDeleteMinimum) {
    try {
      for (int I = 0; I < DeleteHelpers; ++I) Helpers.push_back(std::async(std::launch::async, DeleteNext));
    } catch (const std::system_error&) {
      // No more threads to spare: those started and the caller's delete them all.
    }
  }
  DeleteNext();
  for (std::future<void>& Helper : Helpers) Helper.get();
  // One that another program holds for a moment goes once it is let go.
  for (size_t I = 0; I < APlan.size(); ++I)
    if (Failures[I] && IsFileInUseError(*Failures[I])) {
      if (RetryWhileInUse([&] { return DeleteOldVersion(APlan[I]); }))
        Failures[I].reset();
      else
        Failures[I] = GetLastOSError();
    }
  for (size_t I = 0; I < APlan.size(); ++I)
    if (Failures[I])
      WriteLog("Не удалось удалить файл: " + OldNameOf(APlan[I].Target) + " (" + SysErrorMessage(*Failures[I]) + ")");
}

void TUpdaterTransaction::RemoveUnusedLeftovers() {
  for (const std::string& Name : FLeftovers)
    if (!HasChange(Name)) DeleteFileForced(Name);  // one that stays is met again next time
}

void TUpdaterTransaction::RemoveWritten() {
  for (const std::string& Name : FWritten) DeleteFileForced(Name);
}

// The changes that are in go back, last first; staged copies stay for the next
// run, which reuses what still fits, unless the run failed for lack of disk space.
void TUpdaterTransaction::RollbackChanges() {
  // Rollback runs while another error is on its way to the caller: its own
  // failures must not replace that error, so each step is best effort.
  try {
    for (auto Entry = FPlan.rbegin(); Entry != FPlan.rend(); ++Entry) SwapBack(*Entry);
    if (FJournalWritten) {
      FileSystem().SyncWritten({}, FoldersOf(FPlan));
      TCommitJournal(FClientFolder).Remove();
      FJournalWritten = false;
    }
    if (IsOutOfSpace(FFailure)) RemoveWritten();
  } catch (...) {
  }
}
