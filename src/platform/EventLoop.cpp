#include "EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "OSError.h"

namespace {

constexpr int MaxReadyPerPass = 16;

void AddToEpoll(int AEpollFd, int AFd) {
  epoll_event Event{};
  Event.events = EPOLLIN;
  Event.data.fd = AFd;
  if (epoll_ctl(AEpollFd, EPOLL_CTL_ADD, AFd, &Event) != 0) RaiseOSError(errno);
}

}  // namespace

TEventLoop::TEventLoop()
    : FEpollFd(epoll_create1(EPOLL_CLOEXEC)), FWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FEpollFd < 0 || FWakeFd < 0) {
    int Code = errno;
    if (FEpollFd >= 0) close(FEpollFd);
    if (FWakeFd >= 0) close(FWakeFd);
    RaiseOSError(Code);
  }
  AddToEpoll(FEpollFd, FWakeFd);
}

TEventLoop::~TEventLoop() {
  close(FWakeFd);
  close(FEpollFd);
}

void TEventLoop::Wake() {
  uint64_t One = 1;
  // A full counter still wakes the loop, so a failed write needs no handling.
  [[maybe_unused]] ssize_t Written = write(FWakeFd, &One, sizeof One);
}

void TEventLoop::Watch(int AFd, std::function<void()> AHandler) {
  AddToEpoll(FEpollFd, AFd);
  FWatches.emplace_back(AFd, std::move(AHandler));
}

void TEventLoop::Unwatch(int AFd) {
  // A descriptor closed before it is unwatched has already left the epoll set.
  epoll_ctl(FEpollFd, EPOLL_CTL_DEL, AFd, nullptr);
  std::erase_if(FWatches, [AFd](const auto& W) { return W.first == AFd; });
}

bool TEventLoop::ProcessEvents(int ATimeoutMs) {
  epoll_event Events[MaxReadyPerPass];
  int Ready = epoll_wait(FEpollFd, Events, MaxReadyPerPass, ATimeoutMs);
  if (Ready < 0 && errno != EINTR) RaiseOSError(errno);
  // Handlers may change the watch list: take the ready ones first.
  std::vector<std::function<void()>> ReadyHandlers;
  for (int I = 0; I < Ready; ++I) {
    int Fd = Events[I].data.fd;
    if (Fd == FWakeFd) {
      uint64_t Count;
      [[maybe_unused]] ssize_t Read = read(FWakeFd, &Count, sizeof Count);  // resets the wake-up
      continue;
    }
    for (const auto& W : FWatches)
      if (W.first == Fd) ReadyHandlers.push_back(W.second);
  }
  bool Ran = RunQueued();
  for (auto& Handler : ReadyHandlers) Handler();
  return Ran || !ReadyHandlers.empty();
}
