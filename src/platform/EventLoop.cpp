#include "EventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "OSError.h"

TEventLoop::TEventLoop() : FWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FWakeFd < 0) RaiseOSError(errno);
}

TEventLoop::~TEventLoop() { close(FWakeFd); }

void TEventLoop::Post(std::function<void()> AProc) {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FQueue.push_back(std::move(AProc));
  }
  Wake();
}

void TEventLoop::Wake() {
  uint64_t One = 1;
  // A full counter still wakes the loop, so a failed write needs no handling.
  [[maybe_unused]] ssize_t Written = write(FWakeFd, &One, sizeof One);
}

void TEventLoop::Watch(int AFd, std::function<void()> AHandler) { FWatches.emplace_back(AFd, std::move(AHandler)); }

void TEventLoop::Unwatch(int AFd) {
  std::erase_if(FWatches, [AFd](const auto& W) { return W.first == AFd; });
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

bool TEventLoop::ProcessEvents(int ATimeoutMs) {
  std::vector<pollfd> Fds{{FWakeFd, POLLIN, 0}};
  for (const auto& W : FWatches) Fds.push_back({W.first, POLLIN, 0});
  int Ready = poll(Fds.data(), Fds.size(), ATimeoutMs);
  if (Ready < 0 && errno != EINTR) RaiseOSError(errno);
  if (Ready > 0 && (Fds[0].revents & POLLIN)) {
    uint64_t Count;
    [[maybe_unused]] ssize_t Read = read(FWakeFd, &Count, sizeof Count);  // resets the wake-up
  }
  bool Ran = RunQueued();
  // Handlers may change the watch list: take the ready ones first.
  std::vector<std::function<void()>> ReadyHandlers;
  for (size_t I = 1; I < Fds.size(); ++I)
    if (Fds[I].revents & (POLLIN | POLLHUP | POLLERR)) ReadyHandlers.push_back(FWatches[I - 1].second);
  for (auto& Handler : ReadyHandlers) Handler();
  return Ran || !ReadyHandlers.empty();
}
