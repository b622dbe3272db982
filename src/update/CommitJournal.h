// The commit journal of the update transaction and the names that the updater keeps
// for itself in a client folder. Before the first swap of a commit the list of its
// changes is written durably to "<client>/.~updater/journal"; it is removed once
// the commit (or its rollback) is complete. A run killed in between leaves it, and
// the next run finishes or undoes that commit from it before it touches anything
// else (RecoverClientFolder). The folder ".~updater" also holds the lock file of
// the run; no catalogue compares it and no update writes into it. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/SystemTime.h"

// The folder of the updater's own files in the client folder.
inline constexpr const char* OwnFolderName = ".~updater";

// Whether a catalogue key (backslash form, relative to the client folder) names one
// of the updater's own files: a staged change (".~new", ".~del") or anything in
// its own folder. Such names are never compared, copied or removed as client files.
bool IsUpdaterOwnName(const std::string& AKey);
// Whether the key names the updater's own folder or anything in it.
bool IsInOwnFolder(const std::string& AKey);

// One change of a commit. Replace: the target's old version is kept as
// "<target>.~del" and "<target>.~new" takes its name; Add: "<target>.~new" takes a
// name that did not exist; Remove: the target moves to "<target>.~del". The old
// versions are deleted once every change is in.
struct TJournalEntry {
  enum TKind { Replace, Add, Remove };
  TKind Kind = Replace;
  std::string Target;  // native path
  // The staged file's size and last-write time (Replace and Add; the time as the
  // number YYYYMMDDhhmmsszzz): the new version is known by them on either name.
  int64_t Size = 0;
  int64_t Stamp = 0;
};

// The time of a listing as a journal stamp.
int64_t JournalStamp(const TSystemTime& ATime);

class TCommitJournal {
 public:
  // AClientFolder: the native client folder; the journal's names are kept
  // relative to it.
  explicit TCommitJournal(std::string AClientFolder);

  std::string Path() const;
  // Writes the entries so that they survive a power cut: a new file, synced, then
  // renamed over the journal, and the folder synced. The files and folders of
  // ASyncAlso... are made durable by the same sync, before the journal takes its
  // name (the staged files that it promises). Raises EOSError on failure. Every
  // target must lie below the client folder.
  void Write(const std::vector<TJournalEntry>& AEntries, const std::vector<std::string>& ASyncAlsoFiles = {},
             const std::vector<std::string>& ASyncAlsoFolders = {});
  // False when there is no journal. Raises ENError for a journal that cannot be
  // read or names a path outside the client folder: nothing is done from it.
  bool Read(std::vector<TJournalEntry>& AEntries) const;
  // Removes the journal and syncs its folder; raises EOSError when it stays.
  void Remove();
  // Removes the journal of a commit whose every change is durably in, without a
  // sync of its own: should a power cut bring it back, it names only changes that
  // are in, and the next run just deletes their old versions. Raises EOSError
  // when it stays.
  void RemoveAfterCommit();

 private:
  // Deletes the journal; raises EOSError when it stays.
  void Unlink();

  std::string FClientFolder;
};
