#include "UpdateFromShare.h"

#include <cerrno>
#include <future>
#include <unordered_set>

#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "ui/Prog_Form.h"
#include "update/ClientPaths.h"
#include "update/CommitJournal.h"
#include "update/FileCatalogue.h"
#include "update/InUseRetry.h"
#include "update/RunStop.h"

namespace {

// Tag of a local catalogue entry that the share also has.
constexpr int32_t MatchedTag = 1;

// The first entry with the key that no share entry has claimed yet. Both lists are
// in the same order, so the entry after the one found last (AHint) is looked at
// before a search: where it begins the key's entries, a search would find it too.
TFileInfo* FindUnmatched(TFilesList& AList, const std::string& AKey, int& AHint) {
  int Index = AHint;
  bool Begins = AList.Sorted() && Index < AList.Count() && AList.Compare(AList.Strings(Index), AKey) == 0 &&
                (Index == 0 || AList.Compare(AList.Strings(Index - 1), AKey) != 0);
  if (!Begins && !AList.Find(AKey, Index)) return nullptr;
  for (; Index < AList.Count() && AList.Compare(AList.Strings(Index), AKey) == 0; ++Index)
    if (AList.GetData(Index)->Tag() != MatchedTag) {
      AHint = Index + 1;
      return AList.GetData(Index);
    }
  return nullptr;
}

// Walks the share catalogue in key order: a key that the client folder lacks, or
// holds with other size or time, is a copy; the client's files that no share key
// claimed are removals. The updater's own files (staged changes, its own folder)
// take part in neither.
// Each copy's share entry goes to AListed by key.
void SplitDifferences(const TFilesList& AShare, TFilesList& ALocal, std::vector<std::string>& ACopies,
                      std::vector<std::string>& ARemovals,
                      std::unordered_map<std::string, const TFileInfo*>& AListed) {
  int Hint = 0;
  for (int I = 0; I < AShare.Count(); ++I) {
    const std::string& Key = AShare.Strings(I);
    if (IsUpdaterOwnName(Key)) continue;
    TFileInfo* Mine = FindUnmatched(ALocal, Key, Hint);
    if (!Mine || !AShare.GetData(I)->Equals(Mine)) {
      ACopies.push_back(Key);
      AListed.emplace(Key, AShare.GetData(I));
    }
    if (Mine) Mine->SetTag(MatchedTag);
  }
  for (int I = 0; I < ALocal.Count(); ++I)
    if (ALocal.GetData(I)->Tag() != MatchedTag && !IsUpdaterOwnName(ALocal.Strings(I)))
      ARemovals.push_back(ALocal.Strings(I));
}

// A file of the share's root, whole; a missing, odd or oversized one is refused.
std::string ReadShareFile(const std::string& AFolder, const char* AName, uint64_t AMaxSize) {
  std::string Data;
  TFileRead Read = FileSystem().ReadRegularFile(JoinNativePath(AFolder, AName), AMaxSize, Data);
  if (Read == TFileRead::Done) return Data;
  int Code = GetLastOSError();
  TManifestGuard::RefuseMissing(AName, Read == TFileRead::TooLarge     ? "больше допустимого размера"
                                       : Read == TFileRead::NotRegular ? "не обычный файл"
                                                                       : SysErrorMessage(Code));
}

}  // namespace

TUpdateFromShare::TUpdateFromShare(const std::string& AUpdatePath, bool AExShare)
    : FUpdatePath(NativeFolderPath(AUpdatePath)), FExShare(AExShare) {}

bool TUpdateFromShare::IsUpdateNeeded() {
  FGuard = TManifestGuard::ForClient(FExePath);
  CompareFolders(GetResourceMasks(FResNames), [this](const std::string& AKey, TActionUpdate AAction) {
    MarkUpdate(AKey, AAction);
  });
  return FIsUpdate;
}

std::string TUpdateFromShare::GetEngineParams() { return "/UPDATESHAREPATH:" + FUpdatePath; }

void TUpdateFromShare::RaiseShareError(const std::string& AText) {
  WriteLog(AText);
  throw ENError(AText, -1);
}

void TUpdateFromShare::CompareFolders(const std::vector<std::string>& AMasks, const TFileAction& AAction) {
  TDifferences Differences;
  if (FindDifferences(AMasks, Differences)) RunActions(Differences, AAction);
}

bool TUpdateFromShare::FindDifferences(const std::vector<std::string>& AMasks, TDifferences& ADifferences) {
  if (FUpdatePath.empty()) return false;
  FIsUpdate = false;
  CheckShare();
  std::unique_ptr<TFilesList> Local;
  BuildCatalogues(AMasks, FShare, Local);
  // The client's folders are known now: the resolver need not read them again.
  Resolver().Seed(Local->TakeFolderNames());
  FListed.clear();
  SplitDifferences(*FShare, *Local, ADifferences.Copies, ADifferences.Removals, FListed);
  if (FGuard) GuardDifferences(ADifferences);
  FLeftovers.clear();
  for (int I = 0; I < Local->Count(); ++I)
    if (IsStagingName(Local->Strings(I)) && !IsInOwnFolder(Local->Strings(I)))
      FLeftovers.push_back(Local->GetData(I)->GetFullPath());
  return true;
}

void TUpdateFromShare::RunActions(const TDifferences& ADifferences, const TFileAction& AAction) {
  if (ProgForm) ProgForm->SetMax(static_cast<int>(ADifferences.Copies.size() + ADifferences.Removals.size()));
  for (const std::string& Key : ADifferences.Copies) AAction(Key, actCopy);
  for (const std::string& Key : ADifferences.Removals) AAction(Key, actDelete);
}

// The share folder must exist and hold servintf.dll in its root.
void TUpdateFromShare::CheckShare() {
  if (!FileSystem().DirectoryExists(FUpdatePath)) RaiseShareError("Указанный путь: " + FUpdatePath + " не доступен. ");
  if (!FileSystem().FileExists(JoinNativePath(FUpdatePath, "servintf.dll")) &&
      !FileSystem().FileExists(TClientPathResolver(FUpdatePath).Resolve("servintf.dll")))
    RaiseShareError(IncompleteShareText());
}

std::string TUpdateFromShare::IncompleteShareText() const {
  return "Папка: " + FUpdatePath + " не содержит необходимых файлов.";
}

// Both folders are catalogued side by side: listing them is most of the time of a
// run that finds little to do. The share's outcome counts first, as if it had been
// catalogued alone before the client folder; a client folder without files of the
// masks gives an empty catalogue.
void TUpdateFromShare::BuildCatalogues(const std::vector<std::string>& AMasks, std::unique_ptr<TFilesList>& AShare,
                                       std::unique_ptr<TFilesList>& ALocal) {
  std::future<std::unique_ptr<TFilesList>> LocalBuild = std::async(std::launch::async, [&] {
    std::unique_ptr<TFilesList> List;
    if (!TFilesList::BuildFileList(AMasks, FExePath, List, true)) List = std::make_unique<TFilesList>();
    return List;
  });
  bool ShareFound = false;
  try {
    ShareFound = TFilesList::BuildFileList(AMasks, FUpdatePath, AShare);
  } catch (...) {
    LocalBuild.wait();
    throw;
  }
  if (!ShareFound) {
    LocalBuild.wait();  // whatever the client folder holds, the share cannot serve
    RaiseShareError(IncompleteShareText());
  }
  ALocal = LocalBuild.get();
}

void TUpdateFromShare::MarkUpdate(const std::string&, TActionUpdate) { FIsUpdate = true; }

void TUpdateFromShare::UpdateFiles(const std::vector<std::string>& AResNames) {
  ProgForm = nullptr;
  std::vector<std::string> Masks = GetResourceMasks(AResNames);
  // The maximum becomes the count of differences once they are known.
  TUpdateProgressScope Window(ShowUpdateProgress, 0);
  TTransactionScope Transaction(FExePath);
  NewResolver();
  try {
    FGuard = TManifestGuard::ForClient(FExePath);
    if (FGuard && !FUpdatePath.empty()) AcceptShareManifest();
    TDifferences Differences;
    if (FindDifferences(Masks, Differences)) {
      for (const std::string& Name : FLeftovers) TUpdaterTransaction::GlobalNoteLeftover(Name);
      // Copying is most of the time of a run that finds much to do: a thread copies
      // files ahead while the files are logged and staged here in key order.
      FCopier = std::make_unique<TStagingCopier>(PlanCopies(Differences.Copies), StagingCopyThreads,
                                                 StagingCopyAhead);
      RunActions(Differences, [this](const std::string& AKey, TActionUpdate AAction) { ProcessFile(AKey, AAction); });
      FCopier.reset();
    }
    TUpdaterTransaction::GlobalCommitChanges();
  } catch (...) {
    FCopier.reset();  // removes what was copied ahead of the file that failed
    TUpdaterTransaction::GlobalRollbackChanges();
    throw;
  }
}

std::vector<TStagingCopier::TCopy> TUpdateFromShare::PlanCopies(const std::vector<std::string>& AKeys) {
  std::vector<TStagingCopier::TCopy> Plan;
  std::unordered_set<std::string> Planned;
  for (const std::string& Key : AKeys) {
    std::string Staged;
    try {
      Staged = Resolver().Resolve(Key) + NewFileSuffix;
    } catch (const ENError&) {
      break;  // raised again when the key's turn comes, after the files before it
    }
    if (!Resolver().MayExist(Staged) && Planned.insert(Staged).second)
      Plan.push_back({JoinNativePath(FUpdatePath, NativeKey(Key)), Staged});
  }
  return Plan;
}

void TUpdateFromShare::ProcessFile(const std::string& AKey, TActionUpdate AAction) {
  RunSafePoint();
  std::string Status = (AAction == actCopy ? "Копируется файл: " : "Удаляется файл: ") + AKey;
  if (ProgForm) ProgForm->SetStatus(Status);
  WriteLog(Status);
  if (AAction == actCopy)
    StageFileCopy(AKey);
  else
    MoveFileAside(Resolver().Resolve(AKey));
}

void TUpdateFromShare::StageFileCopy(const std::string& AKey) {
  std::string Source = JoinNativePath(FUpdatePath, NativeKey(AKey));
  std::string Target = Resolver().Resolve(AKey);
  // A folder that cannot be made shows as the failed copy below.
  Resolver().ForceFolder(ExtractFileDir(Target));
  // Names that the client folder did not hold need no look-up: in a first update
  // that saves two failed look-ups per file.
  if (Resolver().MayExist(Target)) MoveFileAside(Target);
  std::string Staged = Target + NewFileSuffix;
  // Only a regular file staged before is looked at: a link there is replaced.
  bool StagedBefore = Resolver().MayExist(Staged) && FileSystem().GetFileKind(Staged) == TFileKind::Regular;
  if (!StagedBefore || !TFileInfo::CompareFilesEquals(Source, Staged, false) ||
      (Guarded() && !FGuard->MatchesFile(AKey, Staged))) {
    CopyChecked(AKey, Source, Staged);
    Resolver().NoteCreated(Staged);
    // Read back while the copy is still in the page cache.
    if (Guarded()) FGuard->CheckStagedFile(AKey, Staged);
  }
  TUpdaterTransaction::GlobalAddChange(Staged, actCopy);
}

// The copy must show the size and time that the share's listing gave: a file
// changed since it was listed, or while it was copied, is copied once more and
// must then match what the share shows at that time.
void TUpdateFromShare::CopyChecked(const std::string& AKey, const std::string& ASource, const std::string& AStaged) {
  TUpdaterTransaction::GlobalNoteWritten(AStaged);
  auto Listed = FListed.find(AKey);
  TFileInfo Expected = Listed != FListed.end() ? *Listed->second : TFileInfo(ASource);
  if (CopyToStaged(ASource, AStaged) && MatchesCopy(AStaged, Expected)) return;
  WriteLog("Файл копируется ещё раз: " + AKey);
  Expected = TFileInfo(ASource);
  bool Copied = CopyOwn(ASource, AStaged);
  if (Copied && MatchesCopy(AStaged, Expected)) return;
  int Failure = Copied ? 0 : GetLastOSError();
  if (Copied || Failure == EBUSY)
    WriteLog("Файл на общей папке изменился во время копирования: " + AKey);
  else
    WriteLog("Файл " + AKey + " не скопирован: " + SysErrorMessage(Failure));
  TUpdaterTransaction::GlobalNoteFailure(Failure);
  std::string Text = "Не удалось обновить файл: " + AKey;
  WriteLog(Text);
  throw ENError(Text, -1);
}

bool TUpdateFromShare::MatchesCopy(const std::string& AStaged, const TFileInfo& AExpected) {
  TSearchRec Info;
  if (!FileSystem().GetFileInfo(AStaged, Info)) return false;
  TFileInfo Copy(ExtractFileDir(AStaged), Info);
  return Copy.Size() == AExpected.Size() && Copy.FileTime() == AExpected.FileTime();
}

// The copy made ahead for the staged name when there is one, else a copy made now
// (which replaces whatever had the staged name: a file left by an earlier run, a
// link).
bool TUpdateFromShare::CopyToStaged(const std::string& ASource, const std::string& AStaged) {
  if (FCopier) {
    TStagingCopier::TOutcome Outcome = FCopier->Take(AStaged);
    if (Outcome != TStagingCopier::TOutcome::NotCopied) return Outcome == TStagingCopier::TOutcome::Copied;
  }
  return CopyOwn(ASource, AStaged);
}

// A copy made here. What has the staged name goes first: a staged file of an
// earlier run may be held by another program for a moment. (A busy copy itself is
// a share file that changed under it, which the caller handles.)
bool TUpdateFromShare::CopyOwn(const std::string& ASource, const std::string& AStaged) {
  if (!RetryWhileInUse([&] { return TUpdaterTransaction::DeleteFileForced(AStaged) || GetLastOSError() == ENOENT; }))
    return false;
  return FileSystem().CopyFile(ASource, AStaged, false);
}

void TUpdateFromShare::AcceptShareManifest() {
  CheckShare();
  std::string Manifest = ReadShareFile(FUpdatePath, TManifestGuard::ManifestName, TUpdateManifest::MaxManifestSize);
  std::string Signature = ReadShareFile(FUpdatePath, TManifestGuard::SignatureName, TManifestGuard::MaxSignatureSize);
  FGuard->Accept(Manifest, Signature, TManifestGuard::UtcNow());
}

// The manifest and its signature are no client files; once a manifest is accepted,
// every copy must be listed with the size that the share shows, and no listed file
// may be removed.
void TUpdateFromShare::GuardDifferences(TDifferences& ADifferences) {
  std::erase_if(ADifferences.Copies, TManifestGuard::IsManifestName);
  std::erase_if(ADifferences.Removals, TManifestGuard::IsManifestName);
  if (!FGuard->Accepted()) return;  // a comparison only
  for (const std::string& Key : ADifferences.Copies) FGuard->CheckSize(Key, FListed.at(Key)->Size());
  for (const std::string& Key : ADifferences.Removals) FGuard->CheckRemoval(Key);
}
