// The update transaction: every change of an update run is first staged beside its
// target (the new contents as "<target>.~new"; a target to be replaced or removed is
// recorded under its "<target>.~del" name while it stays in place), recorded here,
// and swapped in by CommitChanges once all are staged, or undone by
// RollbackChanges. The commit makes the staged files and a journal of its changes
// durable before the first swap, swaps each change in so that every name always
// holds its old or its new contents (FileSwap), and deletes the old versions only
// when every change is in; a run killed on the way is finished or undone by the
// next one from the journal (RecoverClientFolder). One process-wide instance per
// run (GlobalInitInstance .. GlobalFreeInstance), used on the thread that runs the
// update; it is not locked.
#pragma once

#include <string>
#include <vector>

#include "update/CommitJournal.h"

enum TActionUpdate { actCopy = 0, actDelete = 1 };

// The staging suffixes; both are five characters, so the target of a staged name is
// the name without its last five characters.
inline constexpr const char* NewFileSuffix = ".~new";
inline constexpr const char* OldFileSuffix = ".~del";
inline constexpr size_t StagingSuffixLength = 5;

// Whether a file name ends in one of the staging suffixes (ASCII case ignored).
bool IsStagingName(const std::string& AFileName);

class TUpdaterTransaction;

// The process-wide transaction of one run: a new instance when the scope begins,
// freed when it ends. With a client folder the commit keeps its journal there.
struct TTransactionScope {
  explicit TTransactionScope(const std::string& AClientFolder = "");
  ~TTransactionScope();
  TTransactionScope(const TTransactionScope&) = delete;
  TTransactionScope& operator=(const TTransactionScope&) = delete;
};

class TUpdaterTransaction {
 public:
  struct TChange {
    std::string FileName;  // the staged name
    TActionUpdate Action;
  };

  // Destroys any instance and creates an empty one; with a client folder (native)
  // the commit keeps its journal there.
  static void GlobalInitInstance(const std::string& AClientFolder = "");
  static void GlobalFreeInstance();
  // Records the change when an instance exists; does nothing otherwise.
  static void GlobalAddChange(const std::string& AFileName, TActionUpdate AAction);
  // Commit and rollback of the instance (an empty one is created when none exists).
  // Rollback called while an EOSError is handled notes its error code as the
  // failure of the run (GlobalNoteFailure).
  static void GlobalCommitChanges();
  static void GlobalRollbackChanges();
  // The instance, or nullptr.
  static TUpdaterTransaction* Instance();

  // Records that the file is replaced or removed by the commit, under its ".~del"
  // name, and removes a stale file of that name left by an earlier run (raising
  // EOSError when it stays). The file itself stays in place until the commit.
  static void MoveAside(const std::string& AFileName);
  // Deletes the file; only when the delete is refused and the file is read-only,
  // clears that attribute and tries again. False (reason in GetLastOSError()) when
  // the file stays.
  static bool DeleteFileForced(const std::string& AFileName);

  // What the engines tell the instance about the files of the run, when one exists:
  // a staged file that this run has written (made or being made), and a staged
  // name left in the client folder by an earlier run. The commit removes the
  // left-overs that it did not use; a rollback after a failure for lack of disk
  // space removes what the run wrote.
  static void GlobalNoteWritten(const std::string& AStaged);
  static void GlobalNoteLeftover(const std::string& AStaged);
  // The system error of a failure of the run (a write, a copy).
  static void GlobalNoteFailure(int AOSError);

  // Adds the staged name with its action; a name already present (case ignored)
  // keeps its first action.
  void AddChange(const std::string& AFileName, TActionUpdate AAction);
  // Swaps every staged change in, then deletes the old versions. A target whose
  // old version cannot be kept (a file in use), after three attempts, raises
  // ENError "Не удалось обновить файл: <target>"; a staged file that cannot take
  // its target's name raises ENError "Не удалось скопировать файл: <target>" (both
  // logged); failing syncs and journal writes raise the platform's error. Once
  // every change is in the update is complete: an old version that cannot be
  // deleted is logged and left for a later run. The lists stay.
  void CommitChanges();
  // Undoes every change that is in and removes the journal; never raises.
  void RollbackChanges();

  // Sorted by name without regard to case.
  const std::vector<TChange>& Changes() const { return FChangesList; }
  const std::vector<std::string>& CommittedChanges() const { return FCommitedChanges; }

  // A file in use may be released in a moment: keeping its old version is tried
  // this often, waiting the step times the attempt's number after each failure.
  static constexpr int KeepOldAttempts = 3;
  static constexpr int KeepOldWaitStepMs = 500;

 private:
  std::vector<TJournalEntry> BuildPlan() const;
  std::vector<std::string> NoteStagedVersions();
  void SwapIn(const TJournalEntry& AEntry);
  void KeepOldVersionWithRetries(const TJournalEntry& AEntry);
  void DeleteOldVersions(const std::vector<TJournalEntry>& APlan);
  void RemoveUnusedLeftovers();
  void RemoveWritten();
  bool HasChange(const std::string& AFileName) const;

  std::string FClientFolder;
  std::vector<TChange> FChangesList;
  std::vector<std::string> FCommitedChanges;
  std::vector<TJournalEntry> FPlan;  // the commit's changes, once it has begun
  bool FJournalWritten = false;
  std::vector<std::string> FWritten;
  std::vector<std::string> FLeftovers;
  int FFailure = 0;
};
