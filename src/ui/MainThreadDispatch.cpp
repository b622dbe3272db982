#include "MainThreadDispatch.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "Application.h"

namespace {

// What a blocked caller and the main thread share: the end of the run and its failure.
struct TBlockingRun {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;       // guarded by Lock
  std::exception_ptr Failure;  // guarded by Lock
};

}  // namespace

void TApplicationDispatcher::RunBlocking(const std::function<void()>& AProc) {
  if (IsMainThread()) {
    AProc();
    return;
  }
  auto Run = std::make_shared<TBlockingRun>();
  // The caller stays blocked until the step has run, so the step may refer to AProc.
  Application().Post([Run, &AProc] {
    std::exception_ptr Failure;
    try {
      AProc();
    } catch (...) {
      Failure = std::current_exception();  // handed to the waiting caller below
    }
    std::lock_guard<std::mutex> Guard(Run->Lock);
    Run->Failure = Failure;
    Run->Finished = true;
    Run->Done.notify_all();
  });
  std::unique_lock<std::mutex> Guard(Run->Lock);
  Run->Done.wait(Guard, [&Run] { return Run->Finished; });
  if (Run->Failure) std::rethrow_exception(Run->Failure);
}

void TApplicationDispatcher::Queue(std::function<void()> AProc) { Application().Post(std::move(AProc)); }
