#include "UpdaterTransaction.h"

#include <algorithm>
#include <memory>

#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"

namespace {

// The one transaction of the running update, destroyed at the latest at exit.
std::unique_ptr<TUpdaterTransaction> GTransaction;

std::string TargetOf(const std::string& AStagedName) {
  return AStagedName.substr(0, AStagedName.size() - std::min(AStagedName.size(), StagingSuffixLength));
}

bool EndsWithText(const std::string& AText, const std::string& AEnd) {
  return AText.size() >= AEnd.size() && SameText(AText.substr(AText.size() - AEnd.size()), AEnd);
}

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

}  // namespace

bool IsStagingName(const std::string& AFileName) {
  return EndsWithText(AFileName, NewFileSuffix) || EndsWithText(AFileName, OldFileSuffix);
}

void TUpdaterTransaction::GlobalInitInstance() {
  GTransaction.reset();
  GTransaction = std::make_unique<TUpdaterTransaction>();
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
  GTransaction->RollbackChanges();
}

TTransactionScope::TTransactionScope() { TUpdaterTransaction::GlobalInitInstance(); }
TTransactionScope::~TTransactionScope() { TUpdaterTransaction::GlobalFreeInstance(); }

TUpdaterTransaction* TUpdaterTransaction::Instance() { return GTransaction.get(); }

bool TUpdaterTransaction::MoveAside(const std::string& AFileName) {
  if (!FileSystem().RenameNoReplace(AFileName, AFileName + OldFileSuffix)) return false;
  GlobalAddChange(AFileName + OldFileSuffix, actDelete);
  return true;
}

void TUpdaterTransaction::DeleteFileForced(const std::string& AFileName) {
  if (!FileSystem().SetReadOnly(AFileName, false)) RaiseLastOSError();
  // A file that cannot be deleted now stays behind as a staged old copy, which the
  // next run removes before it moves that file aside again.
  FileSystem().DeleteFile(AFileName);
}

void TUpdaterTransaction::AddChange(const std::string& AFileName, TActionUpdate AAction) {
  InsertSorted(FChangesList, TChange{AFileName, AAction}, [](const TChange& C) -> const std::string& {
    return C.FileName;
  });
}

bool TUpdaterTransaction::HasChange(const std::string& AFileName, TActionUpdate AAction) const {
  auto Where = std::lower_bound(FChangesList.begin(), FChangesList.end(), AFileName,
                                [](const TChange& C, const std::string& AKey) { return CompareText(C.FileName, AKey) < 0; });
  return Where != FChangesList.end() && SameText(Where->FileName, AFileName) && Where->Action == AAction;
}

void TUpdaterTransaction::CommitChanges() {
  for (const TChange& Change : FChangesList) {
    if (Change.Action != actCopy) continue;
    std::string Target = TargetOf(Change.FileName);
    if (!FileSystem().RenameNoReplace(Change.FileName, Target)) {
      ENError Error("Не удалось скопировать файл: " + Target, -1);
      LogException(Error);
      throw Error;
    }
    InsertSorted(FCommitedChanges, Target, [](const std::string& S) -> const std::string& { return S; });
  }
  for (const TChange& Change : FChangesList)
    if (Change.Action == actDelete) DeleteFileForced(Change.FileName);
}

// First the committed targets go back to ".~new" with their old versions restored,
// then every old file moved aside is renamed back (which does nothing where the
// first step restored it already, or where the target exists). Staged copies that
// were never committed stay for the next run.
void TUpdaterTransaction::RollbackChanges() {
  // Rollback runs while another error is on its way to the caller: its own
  // failures must not replace that error, so each step is best effort.
  try {
    for (const std::string& Target : FCommitedChanges) RestoreCommitted(Target);
    for (const TChange& Change : FChangesList)
      if (Change.Action == actDelete) FileSystem().RenameNoReplace(Change.FileName, TargetOf(Change.FileName));
  } catch (...) {
  }
}

// A committed target whose old version the commit has already deleted keeps its
// new version: moving it back would leave no file under that name at all.
void TUpdaterTransaction::RestoreCommitted(const std::string& ATarget) {
  std::string Old = ATarget + OldFileSuffix;
  bool OldExists = FileSystem().FileExists(Old);
  if (!OldExists && HasChange(Old, actDelete)) return;
  if (FileSystem().FileExists(ATarget)) FileSystem().RenameNoReplace(ATarget, ATarget + NewFileSuffix);
  if (OldExists) FileSystem().RenameNoReplace(Old, ATarget);
}
