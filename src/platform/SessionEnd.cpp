/*
 * Turns two termination signals into ordinary event-loop callbacks. The constructor blocks them
 * before it opens the descriptor, so that they stay pending for it instead of ending the process;
 * the destructor undoes the steps in reverse order.
 */
#include "SessionEnd.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "EventLoop.h"
#include "OSError.h"

namespace {

sigset_t SessionSignals() {
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGTERM);
  sigaddset(&Signals, SIGHUP);
  return Signals;
}

// Reads every signal that waits on the descriptor; true when there was one.
bool DrainSignals(int AFd) {
  // The descriptor is non-blocking, so the loop ends when nothing is left. SIGTERM and SIGHUP
  // waiting together give two reads but one true, hence one handler call.
  bool Read = false;
  signalfd_siginfo Info;
  while (read(AFd, &Info, sizeof Info) == static_cast<ssize_t>(sizeof Info)) Read = true;
  return Read;
}

}  // namespace

bool SessionEndSignalPending() {
  sigset_t Pending;
  if (sigpending(&Pending) != 0) return false;
  return sigismember(&Pending, SIGTERM) == 1 || sigismember(&Pending, SIGHUP) == 1;
}

TSessionEndWatch::TSessionEndWatch(TEventLoop& ALoop, std::function<void()> AHandler) : FLoop(ALoop) {
  sigset_t Signals = SessionSignals();
  sigset_t Before;
  if (pthread_sigmask(SIG_BLOCK, &Signals, &Before) != 0) RaiseOSError(errno);
  sigemptyset(&FBlocked);
  for (int Signal : {SIGTERM, SIGHUP})
    if (sigismember(&Before, Signal) == 0) sigaddset(&FBlocked, Signal);
  FFd = signalfd(-1, &Signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (FFd < 0) {
    int Code = errno;
    pthread_sigmask(SIG_UNBLOCK, &FBlocked, nullptr);
    RaiseOSError(Code);
  }
  int Fd = FFd;
  FLoop.Watch(FFd, [Fd, Handler = std::move(AHandler)] {
    if (DrainSignals(Fd)) Handler();
  });
}

TSessionEndWatch::~TSessionEndWatch() {
  // Done before close, or the loop would hold a number that the system may give to another file.
  FLoop.Unwatch(FFd);
  close(FFd);
  pthread_sigmask(SIG_UNBLOCK, &FBlocked, nullptr);
}
