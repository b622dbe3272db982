/*
 * Repeats a failing file step on the calling thread, sleeping between attempts and handling window
 * messages after each sleep.
 */
#include "InUseRetry.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/OSError.h"
#include "settings/ClientIniParams.h"
#include "ui/Application.h"

namespace {
constexpr int MessagePasses = 101;
}  // namespace

int FileLockWaitMs() {
  return GetConnectionNumber("ClientFolderLockWait", DefaultFileLockWaitSeconds, 0) * 1000;
}

bool RetryWhileInUse(const std::function<bool()>& AStep, int AAttempts, int AWaitMs, int AStepMs) {
  if (AWaitMs < 0) AWaitMs = FileLockWaitMs();
  int Waited = 0;
  for (int Attempt = 1;; ++Attempt) {
    if (AStep()) return true;
    // Read at once, before the sleep and the message handling can overwrite it.
    int Failure = GetLastOSError();
    bool MayRetry = Attempt < AAttempts || (IsFileInUseError(Failure) && Waited < AWaitMs);
    if (!MayRetry) return false;
    int Pause = std::min(AStepMs * Attempt, MaxRetryPauseMs);
    // With one attempt, a 500 ms step and a 60000 ms wait, the pauses are 500, 1000, 1500, then
    // 2000 each, and a last one cut to 1000.
    if (Attempt >= AAttempts) Pause = std::min(Pause, AWaitMs - Waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(Pause));
    Waited += Pause;
    for (int Pass = 0; Pass < MessagePasses; ++Pass) Application().ProcessMessages();
  }
}
