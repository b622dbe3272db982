#include "SessionEnd.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "EventLoop.h"
#include "OSError.h"

void WatchSessionEnd(TEventLoop& ALoop, std::function<void()> AHandler) {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGTERM);
  sigaddset(&Signals, SIGHUP);
  if (pthread_sigmask(SIG_BLOCK, &Signals, nullptr) != 0) RaiseOSError(errno);
  int Fd = signalfd(-1, &Signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (Fd < 0) RaiseOSError(errno);
  // The descriptor lives as long as the process: the session ends only once.
  ALoop.Watch(Fd, [Fd, Handler = std::move(AHandler)] {
    signalfd_siginfo Info;
    while (read(Fd, &Info, sizeof Info) == static_cast<ssize_t>(sizeof Info)) {
    }
    Handler();
  });
}
