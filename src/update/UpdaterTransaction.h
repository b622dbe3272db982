// The update transaction: every change of an update run is first staged beside its
// target (new contents as "<target>.~new", the old file moved to "<target>.~del"),
// recorded here, and swapped in by CommitChanges once all are staged, or put back by
// RollbackChanges. Every rename and delete of the swap happens in this unit. One
// process-wide instance per run (GlobalInitInstance .. GlobalFreeInstance), used on
// the thread that runs the update; it is not locked.
#pragma once

#include <string>
#include <vector>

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
// freed when it ends.
struct TTransactionScope {
  TTransactionScope();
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

  // Destroys any instance and creates an empty one.
  static void GlobalInitInstance();
  static void GlobalFreeInstance();
  // Records the change when an instance exists; does nothing otherwise.
  static void GlobalAddChange(const std::string& AFileName, TActionUpdate AAction);
  // Commit and rollback of the instance (an empty one is created when none exists).
  static void GlobalCommitChanges();
  static void GlobalRollbackChanges();
  // The instance, or nullptr.
  static TUpdaterTransaction* Instance();

  // Renames the file to its ".~del" name without replacing anything, and records it
  // as actDelete when that worked. False (reason in GetLastOSError) otherwise.
  static bool MoveAside(const std::string& AFileName);
  // Clears the read-only attribute and deletes the file. A failure to change the
  // attribute raises EOSError; a failure of the deletion itself is not reported
  // (the file stays for a later run to remove).
  static void DeleteFileForced(const std::string& AFileName);

  // Adds the staged name with its action; a name already present (case ignored)
  // keeps its first action.
  void AddChange(const std::string& AFileName, TActionUpdate AAction);
  // Moves every staged copy into place, then deletes every old file moved aside.
  // A failed move raises ENError "Не удалось скопировать файл: <target>" (also
  // logged); a failed delete raises the platform's error. The lists stay.
  void CommitChanges();
  // Puts back what it can; never raises. See the source for the order.
  void RollbackChanges();

  // Sorted by name without regard to case.
  const std::vector<TChange>& Changes() const { return FChangesList; }
  const std::vector<std::string>& CommittedChanges() const { return FCommitedChanges; }

 private:
  bool HasChange(const std::string& AFileName, TActionUpdate AAction) const;
  void RestoreCommitted(const std::string& ATarget);

  std::vector<TChange> FChangesList;
  std::vector<std::string> FCommitedChanges;
};
