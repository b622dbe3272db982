// TUpdateFromShare: the engine that brings the client folder level with a reference
// copy in an ordinary folder (as a rule a network share). Both folders are
// catalogued with the same masks; files that are new or differ are staged as
// ".~new", local files that the share no longer has are moved to ".~del", and the
// process-wide transaction swaps them in or rolls them back. Owned through
// IUpdateEngine by the run controller; GUI thread only (it lists the client folder
// on a helper thread of its own while it lists the share, and UpdateFiles copies
// share files a few files ahead on a thread of a TStagingCopier).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "update/FileCatalogue.h"
#include "update/ManifestGuard.h"
#include "update/StagingCopier.h"
#include "update/UpdateEngine.h"
#include "update/UpdaterTransaction.h"

class TUpdateFromShare : public TUpdateEngine {
 public:
  // Called for every difference: the key (as the share spells it for copies, as the
  // client folder spells it for removals) and what to do.
  using TFileAction = std::function<void(const std::string& AKey, TActionUpdate AAction)>;

  // AUpdatePath: the share folder, in either separator form; AExShare: it came from
  // the extended list of folders (nothing depends on it).
  TUpdateFromShare(const std::string& AUpdatePath, bool AExShare);

  bool IsUpdateNeeded() override;
  void UpdateFiles(const std::vector<std::string>& AResNames) override;
  // "/UPDATESHAREPATH:" and the share folder.
  std::string GetEngineParams() override;

  // Compares the share with the client folder for the masks and calls AAction for
  // every file to copy (in key order), then for every file to remove. Raises
  // ENError (also logged) when the share is missing, lacks servintf.dll in its root
  // or has no file of the masks. Files named like staged changes (".~new", ".~del")
  // belong to the transaction and are never compared.
  void CompareFolders(const std::vector<std::string>& AMasks, const TFileAction& AAction);
  void MarkUpdate(const std::string& AKey, TActionUpdate AAction);
  // Logs and stages one difference (shows it in the progress window when there is one).
  void ProcessFile(const std::string& AKey, TActionUpdate AAction);
  // Stages the share's copy of one file as "<target>.~new" and records the target
  // to be replaced; a ".~new" left by an earlier run with the share file's size
  // and time is kept. Raises ENError "Не удалось обновить файл: <key>" when the
  // copy fails, or when its size and time differ from the share's twice.
  void StageFileCopy(const std::string& AKey);

  // Threads that copy ahead during UpdateFiles (the engine's own thread copies too
  // while it waits for one), and how far ahead they may go.
  static constexpr int StagingCopyThreads = 1;
  static constexpr size_t StagingCopyAhead = 32;

  // The share folder, cleaned and native.
  const std::string& UpdatePath() const { return FUpdatePath; }
  bool ExShare() const { return FExShare; }
  bool IsUpdate() const { return FIsUpdate; }

 private:
  // What a comparison found: keys to copy (in key order), then keys to remove.
  struct TDifferences {
    std::vector<std::string> Copies;
    std::vector<std::string> Removals;
  };

  // Catalogues and compares both folders (everything of CompareFolders before the
  // actions); false when there is no share folder to compare.
  bool FindDifferences(const std::vector<std::string>& AMasks, TDifferences& ADifferences);
  void RunActions(const TDifferences& ADifferences, const TFileAction& AAction);
  // The copies that can be made ahead: those whose staged name the client folder
  // does not hold, each once, up to the first key that cannot be resolved.
  std::vector<TStagingCopier::TCopy> PlanCopies(const std::vector<std::string>& AKeys);
  bool CopyToStaged(const std::string& ASource, const std::string& AStaged);
  bool CopyOwn(const std::string& ASource, const std::string& AStaged);
  void CopyChecked(const std::string& AKey, const std::string& ASource, const std::string& AStaged);
  static bool MatchesCopy(const std::string& AStaged, const TFileInfo& AExpected);
  [[noreturn]] void RaiseShareError(const std::string& AText);
  void CheckShare();
  std::string IncompleteShareText() const;
  void BuildCatalogues(const std::vector<std::string>& AMasks, std::unique_ptr<TFilesList>& AShare,
                       std::unique_ptr<TFilesList>& ALocal);
  // With a trusted key: the share's manifest is accepted before anything is
  // compared, and the differences must keep to it (TManifestGuard).
  void AcceptShareManifest();
  void GuardDifferences(TDifferences& ADifferences);
  bool Guarded() const { return FGuard && FGuard->Accepted(); }

  std::string FUpdatePath;
  bool FExShare;
  bool FIsUpdate = false;
  // The last comparison's share catalogue, the entries of its copies by key, and
  // the staged names that earlier runs left in the client folder.
  std::unique_ptr<TFilesList> FShare;
  std::unordered_map<std::string, const TFileInfo*> FListed;
  std::vector<std::string> FLeftovers;
  // The copies running ahead of StageFileCopy during UpdateFiles; none otherwise.
  std::unique_ptr<TStagingCopier> FCopier;
  // The checks of a signed update; none without a trusted key.
  std::unique_ptr<TManifestGuard> FGuard;
};
