// The swap of one change of the update transaction into place, and its undoing, so
// that at every instant the target's name holds either its old or its new contents
// (see TJournalEntry for the kinds). The state of a change is read from the disk,
// so the same operations finish or undo a commit in the run that began it and in
// the run after a kill. Every step goes through FileSystem(); one thread.
#pragma once

#include "update/CommitJournal.h"

// The staged and the old-version names of a target.
std::string StagedNameOf(const std::string& ATarget);
std::string OldNameOf(const std::string& ATarget);

// Whether the change is in: the staged file has taken the target's name (no
// staged name left, and the target holds the new version by size and time:
// Replace, Add), or the target has moved to its old-version name (Remove).
bool IsSwappedIn(const TJournalEntry& AEntry);
// Whether a change not yet in can be made: its staged file is a regular file of
// the journal's size and time (Replace, Add); a removal always can.
bool IsReadyToSwap(const TJournalEntry& AEntry);

// The step that keeps the old version (Replace, Remove): "<target>.~del" becomes a
// second name of the target (a hard link; a rename where the file system has no
// links, or for a removal), replacing a stale one. False, with the reason in
// GetLastOSError(), when it failed; true when there is no target to keep.
bool KeepOldVersion(const TJournalEntry& AEntry);
// The step that puts the new version in (Replace, Add): "<target>.~new" takes the
// target's name, replacing it in one step (Replace) or never replacing (Add); the
// removal of a Remove has happened in KeepOldVersion. False with the reason in
// GetLastOSError().
bool PutNewVersion(const TJournalEntry& AEntry);

// Undoes a change as far as the disk allows, best effort: the new version goes
// back to "<target>.~new" and the old one to the target's name; an old-version
// link made for a change that is not in is removed.
void SwapBack(const TJournalEntry& AEntry);
// Deletes the old version that a change kept; false when it stays.
bool DeleteOldVersion(const TJournalEntry& AEntry);
