// The end of the user's session (SIGTERM, SIGHUP; on Windows WM_ENDSESSION, whatever
// its parameter says, taken by a hidden top-level window of the thread, with the
// process asked to be shut down first and without the retry dialog): the signals are
// blocked and read through a descriptor that the event loop watches, so the handling
// runs as an ordinary event on the main thread. Create the watch before any other thread
// starts, so that every thread inherits the blocked mask. A watch is owned by the
// code that set it up and ends with it; used on the loop's thread.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <functional>

class TEventLoop;

// Whether a signal that ends the session waits, blocked, for a watch to read it. A
// call that blocks on any thread may give up early for it; the signal stays for the
// watch.
bool SessionEndSignalPending();

class TSessionEndWatch {
 public:
  // Blocks SIGTERM and SIGHUP on the calling thread (and the threads it starts
  // later) and calls AHandler on the loop's thread once for each time a signal was
  // read. Raises EOSError when the signals cannot be watched.
  TSessionEndWatch(TEventLoop& ALoop, std::function<void()> AHandler);
  // The loop forgets the descriptor, which is closed; the signals that the watch
  // blocked are unblocked again on the calling thread (one still pending is then
  // delivered as usual).
  ~TSessionEndWatch();
  TSessionEndWatch(const TSessionEndWatch&) = delete;
  TSessionEndWatch& operator=(const TSessionEndWatch&) = delete;

 private:
#ifdef _WIN32
  // Windows: a hidden top-level window of the thread that takes WM_QUERYENDSESSION
  // and WM_ENDSESSION.
  void* FWindow = nullptr;
  std::function<void()> FHandler;
#else
  TEventLoop& FLoop;
  sigset_t FBlocked;  // the signals of the two that were not blocked before
  int FFd = -1;
#endif
};
