/*
 * Checks that the thread pool runs each task to its end, keeps an escaped exception in the task,
 * gives blocked tasks company in further threads and finishes its queue before it is destroyed.
 * Promises hold tasks at known points, so the order of events does not depend on sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "platform/ThreadPool.h"

namespace {

// A task whose work is a procedure and whose completion events are counted.
class TProcTask : public TThreadPoolTask {
 public:
  explicit TProcTask(std::function<void()> AWork) : FWork(std::move(AWork)) {}
  // Atomic because a pool thread may raise the count while the test reads it on its own thread.
  std::atomic<int> Completions{0};

 protected:
  void Execute() override { FWork(); }
  void ProcessCompleteEvents() override { ++Completions; }

 private:
  std::function<void()> FWork;
};

TEST(ThreadPool, TasksRunWaitAndKeepTheirFailure) {
  TStdThreadPool Pool;
  auto Plain = std::make_shared<TProcTask>([] {});
  auto Failing = std::make_shared<TProcTask>([] { throw std::runtime_error("broken"); });
  Pool.Start(Plain);
  Pool.Start(Failing);
  Plain->Wait();
  Failing->Wait();
  EXPECT_TRUE(Plain->Finished());
  EXPECT_EQ(Plain->EscapedException(), nullptr);
  EXPECT_EQ(Plain->Completions, 1);
  ASSERT_NE(Failing->EscapedException(), nullptr);
  EXPECT_THROW(std::rethrow_exception(Failing->EscapedException()), std::runtime_error);
  EXPECT_EQ(Failing->Completions, 1);  // the completion events run after a failure too
}

TEST(ThreadPool, ABlockedTaskDoesNotHoldUpTheOthers) {
  TStdThreadPool Pool;
  std::promise<void> Release;
  // Shared, so that two tasks can wait for the same release, each through its own copy.
  std::shared_future<void> Released = Release.get_future().share();
  auto Blocked = std::make_shared<TProcTask>([Released] { Released.wait(); });
  Pool.Start(Blocked);
  // Two more tasks started at once: each needs a thread of its own.
  std::promise<void> SecondRuns;
  auto Second = std::make_shared<TProcTask>([&SecondRuns, Released] {
    SecondRuns.set_value();
    Released.wait();
  });
  auto Third = std::make_shared<TProcTask>([] {});
  Pool.Start(Second);
  Pool.Start(Third);
  // The first two tasks stay blocked until the release below, so this returns only if the pool
  // runs a third thread.
  Third->Wait();
  SecondRuns.get_future().wait();
  EXPECT_FALSE(Blocked->Finished());
  Blocked->Cancel();
  EXPECT_TRUE(Blocked->Cancelled());
  // Has to happen before the pool goes out of scope, since its destructor waits for tasks that
  // would otherwise never end.
  Release.set_value();
  Blocked->Wait();  // a cancelled task still ends its work
  EXPECT_EQ(Blocked->Completions, 1);
}

TEST(ThreadPool, DestructionWaitsForQueuedTasks) {
  std::atomic<int> Runs{0};
  std::vector<std::shared_ptr<TProcTask>> Tasks;
  {
    // The inner scope ends the pool before the checks, while the counter outlives every task that
    // refers to it.
    TStdThreadPool Pool;
    for (int I = 0; I < 20; ++I) {
      Tasks.push_back(std::make_shared<TProcTask>([&Runs] { ++Runs; }));
      Pool.Start(Tasks.back());
    }
  }
  EXPECT_EQ(Runs, 20);
  for (const auto& Task : Tasks) EXPECT_TRUE(Task->Finished());
}

}  // namespace
