/*
 * Keeps the process-wide services in a function-local static that starts as the standard set;
 * callers get copies of the shared pointers, so a job's services survive a later install.
 */
#include "JobServices.h"

namespace {

TJobServices StandardServices() {
  static TJobServices Standard{std::make_shared<TStdThreadPool>(), std::make_shared<TApplicationDispatcher>(),
                               std::make_shared<TSystemClock>()};
  return Standard;
}

TJobServices& Installed() {
  static TJobServices Services = StandardServices();
  return Services;
}

}  // namespace

TJobServices JobServices() { return Installed(); }

TJobServices InstallJobServices(const TJobServices& AServices) {
  TJobServices Standard = StandardServices();
  // Copied before the assignment, so that the caller can reinstall it.
  TJobServices Previous = Installed();
  Installed() = {AServices.Pool ? AServices.Pool : Standard.Pool,
                 AServices.MainThread ? AServices.MainThread : Standard.MainThread,
                 AServices.Clock ? AServices.Clock : Standard.Clock};
  return Previous;
}
