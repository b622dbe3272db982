// The thread pool: tasks whose work runs on a pool thread, followed there by their
// completion events; the caller may wait for a task or mark it cancelled. The pool
// owns its threads and holds each task until its completion events have run; a
// task's owner holds it as long as it wants to wait for it. Start, Wait and Cancel
// may be called from any thread except the task's own pool thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TThreadPoolTask {
 public:
  virtual ~TThreadPoolTask() = default;

  // Blocks until the work and the completion events have run. Gives nothing back:
  // an exception that escaped the work is in EscapedException().
  void Wait();
  // Marks the task cancelled. The work is not interrupted (it decides itself what a
  // cancellation means); a task is never skipped, so its completion events always run.
  void Cancel();
  bool Cancelled() const;
  bool Finished() const;
  // The exception that escaped Execute, or none.
  std::exception_ptr EscapedException() const;

  // Runs the work and then the completion events; called by the pool on its thread.
  void Run();

 protected:
  // The work, on a pool thread.
  virtual void Execute() = 0;
  // Called on the pool thread after Execute has returned or failed.
  virtual void ProcessCompleteEvents() {}

 private:
  mutable std::mutex FLock;
  std::condition_variable FDone;
  bool FFinished = false;                // guarded by FLock
  bool FCancelled = false;               // guarded by FLock
  std::exception_ptr FEscapedException;  // guarded by FLock
};

class IThreadPool {
 public:
  virtual ~IThreadPool() = default;
  // Queues the task; a pool thread runs it as soon as one is free.
  virtual void Start(std::shared_ptr<TThreadPoolTask> ATask) = 0;
};

// A pool over standard threads that grows by one thread whenever a task arrives and
// no thread is idle (a polling task holds its thread for the task's whole life), and
// keeps idle threads for later tasks. Destroying the pool waits until every queued
// and running task has finished, so it must not be destroyed from one of its tasks.
class TStdThreadPool : public IThreadPool {
 public:
  TStdThreadPool() = default;
  ~TStdThreadPool() override;
  TStdThreadPool(const TStdThreadPool&) = delete;
  TStdThreadPool& operator=(const TStdThreadPool&) = delete;

  void Start(std::shared_ptr<TThreadPoolTask> ATask) override;

 private:
  void WorkerLoop();

  std::mutex FLock;
  std::condition_variable FWork;
  std::deque<std::shared_ptr<TThreadPoolTask>> FQueue;  // guarded by FLock
  std::vector<std::thread> FThreads;                    // guarded by FLock
  int FIdle = 0;                                        // guarded by FLock
  bool FStopping = false;                               // guarded by FLock
};
