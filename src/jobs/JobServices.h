// The services on which server jobs run: the thread pool that polls background jobs,
// the dispatch of steps to the main thread, and the clock of the pauses between
// polls. Process-wide, installed once (the program takes the standard ones; tests
// install their own); a job takes the dispatcher and the clock when it is created,
// and the pool when it starts a pool task. Installed and read on the main thread.
#pragma once

#include <memory>

#include "platform/Clock.h"
#include "platform/ThreadPool.h"
#include "ui/MainThreadDispatch.h"

struct TJobServices {
  std::shared_ptr<IThreadPool> Pool;
  std::shared_ptr<IMainThreadDispatcher> MainThread;
  std::shared_ptr<IClock> Clock;
};

// The installed services; the standard ones are created on first use, on the
// calling thread, which becomes the main thread of the standard dispatcher.
TJobServices JobServices();
// Installs services; an empty member takes the standard one. Gives the ones that
// were installed before.
TJobServices InstallJobServices(const TJobServices& AServices);
