#include "ThreadPool.h"

#include "ComRuntime.h"

void TThreadPoolTask::Wait() {
  std::unique_lock<std::mutex> Guard(FLock);
  FDone.wait(Guard, [this] { return FFinished; });
}

void TThreadPoolTask::Cancel() {
  std::lock_guard<std::mutex> Guard(FLock);
  FCancelled = true;
}

bool TThreadPoolTask::Cancelled() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FCancelled;
}

bool TThreadPoolTask::Finished() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FFinished;
}

std::exception_ptr TThreadPoolTask::EscapedException() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FEscapedException;
}

void TThreadPoolTask::Run() {
  try {
    Execute();
  } catch (...) {
    // Kept for the completion events, which decide where the failure is reported.
    std::lock_guard<std::mutex> Guard(FLock);
    FEscapedException = std::current_exception();
  }
  try {
    ProcessCompleteEvents();
  } catch (...) {
    // The completion events are the last place that could report anything; a
    // failure in them is kept like one of the work.
    std::lock_guard<std::mutex> Guard(FLock);
    if (!FEscapedException) FEscapedException = std::current_exception();
  }
  std::lock_guard<std::mutex> Guard(FLock);
  FFinished = true;
  FDone.notify_all();
}

TStdThreadPool::~TStdThreadPool() {
  std::vector<std::thread> Threads;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FStopping = true;
    Threads.swap(FThreads);
  }
  FWork.notify_all();
  for (std::thread& Thread : Threads) Thread.join();
}

void TStdThreadPool::Start(std::shared_ptr<TThreadPoolTask> ATask) {
  std::lock_guard<std::mutex> Guard(FLock);
  FQueue.push_back(std::move(ATask));
  // Idle threads that have not woken yet still count as idle: a new thread is
  // needed when the queue holds more tasks than there are idle threads to take them.
  if (FQueue.size() > static_cast<size_t>(FIdle))
    FThreads.emplace_back([this] { WorkerLoop(); });
  else
    FWork.notify_one();
}

void TStdThreadPool::WorkerLoop() {
  TComThreadScope Com;  // tasks may call component objects (server jobs do)
  std::unique_lock<std::mutex> Guard(FLock);
  for (;;) {
    ++FIdle;
    FWork.wait(Guard, [this] { return FStopping || !FQueue.empty(); });
    --FIdle;
    if (FQueue.empty()) return;  // stopping, and nothing left to run
    std::shared_ptr<TThreadPoolTask> Task = std::move(FQueue.front());
    FQueue.pop_front();
    Guard.unlock();
    Task->Run();
    Task.reset();
    Guard.lock();
  }
}
