// The main thread's event loop: procedures queued from any thread, watched
// descriptors of the platform layer (POSIX: signals, sockets; Windows: the window
// messages of the thread), and one pass of dispatching
// with a time-out. Runs alone in programs without a GUI toolkit; the toolkit's own
// loop watches PollFd and lets it do a pass when it becomes readable. Post() may be
// called from any thread; the other operations only on the thread that runs the loop.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class TEventLoop {
 public:
  TEventLoop();
  ~TEventLoop();
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // Queues a procedure to run on the loop's thread, in order; wakes the loop.
  void Post(std::function<void()> AProc);
#ifndef _WIN32
  // Calls AHandler on the loop's thread whenever the descriptor becomes readable.
  // The handler must read what made it readable.
  void Watch(int AFd, std::function<void()> AHandler);
  void Unwatch(int AFd);
#endif
  // Waits up to ATimeoutMs (0: not at all, -1: without limit) for an event, then
  // runs every queued procedure and every ready handler. True when anything ran.
  // A procedure that raises ends the pass with its exception; the procedures
  // queued after it stay queued for the next pass. On Windows a pass also
  // dispatches the thread's window messages (the platform's hidden windows).
  bool ProcessEvents(int ATimeoutMs);
#ifdef _WIN32
  // Sees each window message (an MSG) before it is translated and dispatched: the
  // keyboard of the forms (Tab, Enter, Escape). True when it has handled the
  // message, which is then not dispatched.
  void SetMessageFilter(std::function<bool(void* AMessage)> AFilter) { FMessageFilter = std::move(AFilter); }
#endif
#ifndef _WIN32
  // Readable while the loop has work (a queued procedure, a ready watched
  // descriptor), until a pass of ProcessEvents has done it.
  int PollFd() const { return FEpollFd; }
#endif

 private:
  bool RunQueued();
  void Wake();

#ifdef _WIN32
  void* FWakeEvent;  // an auto-reset event object, set by Post
  std::function<bool(void*)> FMessageFilter;
#else
  int FEpollFd;
  int FWakeFd;
  std::vector<std::pair<int, std::function<void()>>> FWatches;
#endif
  std::mutex FLock;
  std::deque<std::function<void()>> FQueue;  // guarded by FLock
};
