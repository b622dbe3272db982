// Running procedures on the main (GUI) thread from other threads: blocking, where the
// caller waits until the procedure has run there, and queued, where it returns at
// once. The dispatcher is shared by the threads that use it; the main thread is the
// one that created it. The standard form goes through the application's event queue,
// so it serves the console application now and any application object later.
#pragma once

#include <functional>
#include <thread>

class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  virtual bool IsMainThread() const = 0;
  // Runs the procedure on the main thread and waits until it has returned; an
  // exception that it raises is raised again in the caller. Called on the main
  // thread, it runs the procedure at once. The main thread must be handling its
  // events, or the caller waits until it does.
  virtual void RunBlocking(const std::function<void()>& AProc) = 0;
  // Queues the procedure to run on the main thread after what is queued already.
  virtual void Queue(std::function<void()> AProc) = 0;
};

// Over IApplication::Post of the installed application object.
class TApplicationDispatcher : public IMainThreadDispatcher {
 public:
  TApplicationDispatcher() : FMainThread(std::this_thread::get_id()) {}
  bool IsMainThread() const override { return std::this_thread::get_id() == FMainThread; }
  void RunBlocking(const std::function<void()>& AProc) override;
  void Queue(std::function<void()> AProc) override;

 private:
  std::thread::id FMainThread;
};
