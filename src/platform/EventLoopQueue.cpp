#include "EventLoop.h"

void TEventLoop::Post(std::function<void()> AProc) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FQueue.push_back(std::move(AProc));
  }
  Wake();
}

bool TEventLoop::RunQueued() {
  // The procedures queued before this pass, taken one at a time: one that raises
  // leaves the later ones queued, and the loop is woken again for them.
  size_t Count;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    Count = FQueue.size();
  }
  for (size_t I = 0; I < Count; ++I) {
    std::function<void()> Proc;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Proc = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      Proc();
    } catch (...) {
      Wake();
      throw;
    }
  }
  return Count > 0;
}
