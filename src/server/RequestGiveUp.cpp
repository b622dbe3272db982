#include "RequestGiveUp.h"

namespace {
// The flag of this thread; a thread's own context, like its signal mask.
thread_local const std::atomic<bool>* ThreadGiveUpFlag = nullptr;
}  // namespace

void SetRequestGiveUpFlag(const std::atomic<bool>* AFlag) { ThreadGiveUpFlag = AFlag; }

bool RequestGivenUp() { return ThreadGiveUpFlag && ThreadGiveUpFlag->load(); }
