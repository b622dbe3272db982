// Retries of a file step that another program may block for a while: on Windows a
// virus scanner or an indexer often holds a file that was just written, open
// without delete sharing, for a second or two, and the rename or delete of the
// update is refused meanwhile. A refused step is tried again after a growing pause,
// while the failure says that the file is in use and the pauses stay within the
// wait of the setting ClientFolderLockWait; the windows stay responsive while it
// waits. Called on the thread that runs the update.
#pragma once

#include <functional>

// How long a run waits for files (and for another run holding the client folder):
// the setting ClientFolderLockWait of the connection settings, in seconds, default
// DefaultFileLockWaitSeconds; in milliseconds.
inline constexpr int DefaultFileLockWaitSeconds = 60;
int FileLockWaitMs();

// Runs AStep until it gives true. A failure (its reason in GetLastOSError()) is
// tried again after a pause of AStepMs times the attempt's number, at most
// MaxRetryPauseMs: whatever the failure while fewer than AAttempts attempts were
// made, and beyond them while the failure says that the file is in use and the
// pauses so far stay below AWaitMs. False, with the last failure's reason in
// GetLastOSError(), when it gave up.
inline constexpr int RetryPauseStepMs = 500;
inline constexpr int MaxRetryPauseMs = 2000;
bool RetryWhileInUse(const std::function<bool()>& AStep, int AAttempts = 1, int AWaitMs = -1,
                     int AStepMs = RetryPauseStepMs);
