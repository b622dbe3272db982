#include "UpdateFromShare.h"

#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "ui/Prog_Form.h"
#include "update/FileCatalogue.h"

namespace {

// Tag of a local catalogue entry that the share also has.
constexpr int32_t MatchedTag = 1;

// The first entry with the key that no share entry has claimed yet.
TFileInfo* FindUnmatched(TFilesList& AList, const std::string& AKey) {
  int Index = 0;
  if (!AList.Find(AKey, Index)) return nullptr;
  for (; Index < AList.Count() && AList.Compare(AList.Strings(Index), AKey) == 0; ++Index)
    if (AList.GetData(Index)->Tag() != MatchedTag) return AList.GetData(Index);
  return nullptr;
}

// Destroys the engines' progress window and clears the shared reference.
struct TProgFormGuard {
  std::unique_ptr<TProgForm> Form;
  ~TProgFormGuard() {
    ProgForm = nullptr;
    Form.reset();
  }
};

struct TTransactionGuard {
  ~TTransactionGuard() { TUpdaterTransaction::GlobalFreeInstance(); }
};

}  // namespace

TUpdateFromShare::TUpdateFromShare(const std::string& AUpdatePath, bool AExShare)
    : FUpdatePath(NativeFolderPath(AUpdatePath)), FExShare(AExShare) {}

bool TUpdateFromShare::IsUpdateNeeded() {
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
  if (FUpdatePath.empty()) return;
  FIsUpdate = false;
  if (!FileSystem().DirectoryExists(FUpdatePath)) RaiseShareError("Указанный путь: " + FUpdatePath + " не доступен. ");
  std::string Incomplete = "Папка: " + FUpdatePath + " не содержит необходимых файлов.";
  if (!FileSystem().FileExists(JoinNativePath(FUpdatePath, "servintf.dll")) &&
      !FileSystem().FileExists(TClientPathResolver(FUpdatePath).Resolve("servintf.dll")))
    RaiseShareError(Incomplete);
  std::unique_ptr<TFilesList> Share, Local;
  if (!TFilesList::BuildFileList(AMasks, FUpdatePath, Share)) RaiseShareError(Incomplete);
  if (!TFilesList::BuildFileList(AMasks, FExePath, Local)) Local = std::make_unique<TFilesList>();

  std::vector<std::string> Copies, Removals;
  for (int I = 0; I < Share->Count(); ++I) {
    const std::string& Key = Share->Strings(I);
    if (IsStagingName(Key)) continue;
    TFileInfo* Mine = FindUnmatched(*Local, Key);
    if (!Mine || !Share->GetData(I)->Equals(Mine)) Copies.push_back(Key);
    if (Mine) Mine->SetTag(MatchedTag);
  }
  for (int I = 0; I < Local->Count(); ++I)
    if (Local->GetData(I)->Tag() != MatchedTag && !IsStagingName(Local->Strings(I)))
      Removals.push_back(Local->Strings(I));

  if (ProgForm) ProgForm->SetMax(static_cast<int>(Copies.size() + Removals.size()));
  for (const std::string& Key : Copies) AAction(Key, actCopy);
  for (const std::string& Key : Removals) AAction(Key, actDelete);
}

void TUpdateFromShare::MarkUpdate(const std::string&, TActionUpdate) { FIsUpdate = true; }

void TUpdateFromShare::UpdateFiles(const std::vector<std::string>& AResNames) {
  ProgForm = nullptr;
  std::vector<std::string> Masks = GetResourceMasks(AResNames);
  TProgFormGuard Window;
  if (ShowUpdateProgress) {
    Window.Form = std::make_unique<TProgForm>();
    ProgForm = Window.Form.get();
    ProgForm->SetCaption("Обновление файлов программы");
    ProgForm->SetStatusText("Процесс обновления..");
    ProgForm->Show();
    ProgForm->Repaint();
  }
  TUpdaterTransaction::GlobalInitInstance();
  TTransactionGuard Transaction;
  FResolver = std::make_unique<TClientPathResolver>(FExePath);
  try {
    CompareFolders(Masks, [this](const std::string& AKey, TActionUpdate AAction) { ProcessFile(AKey, AAction); });
    TUpdaterTransaction::GlobalCommitChanges();
  } catch (...) {
    TUpdaterTransaction::GlobalRollbackChanges();
    throw;
  }
}

void TUpdateFromShare::ProcessFile(const std::string& AKey, TActionUpdate AAction) {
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
  FileSystem().ForceDirectories(ExtractFileDir(Target));
  MoveFileAside(Target);
  std::string Staged = Target + NewFileSuffix;
  bool Reusable = FileSystem().FileExists(Staged) && TFileInfo::CompareFilesEquals(Source, Staged, false);
  if (!Reusable) {
    // A staged copy of a read-only share file is read-only too; it is replaced.
    if (FileSystem().FileExists(Staged)) FileSystem().SetReadOnly(Staged, false);
    if (!FileSystem().CopyFile(Source, Staged, false)) {
      std::string Text = "Не удалось обновить файл: " + AKey;
      WriteLog(Text);
      throw ENError(Text, -1);
    }
  }
  TUpdaterTransaction::GlobalAddChange(Staged, actCopy);
}

TClientPathResolver& TUpdateFromShare::Resolver() {
  if (!FResolver) FResolver = std::make_unique<TClientPathResolver>(FExePath);
  return *FResolver;
}
