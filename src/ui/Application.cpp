#include "Application.h"

#include "ConsoleApplication.h"

#include <atomic>

namespace {
// Never destroyed: objects that watch the loop may still unregister at exit, in
// whatever order the other process-wide objects go.
std::shared_ptr<IApplication>& Installed() {
  static auto* Instance = new std::shared_ptr<IApplication>(std::make_shared<TConsoleApplication>());
  return *Instance;
}

// The hook of the display's loss: the one thing a run must still do when the
// process is about to end under it.
TDisplayLostHandler& LostHandler() {
  static auto* Handler = new TDisplayLostHandler();
  return *Handler;
}
std::atomic<bool> GDisplayLost{false};
}  // namespace

IApplication& Application() { return *Installed(); }

void InstallApplication(std::shared_ptr<IApplication> AApplication) {
  Installed() = AApplication ? std::move(AApplication) : std::make_shared<TConsoleApplication>();
}

void SetDisplayLostHandler(TDisplayLostHandler AHandler) { LostHandler() = std::move(AHandler); }

void ReportDisplayLost(const std::string& AReason) {
  if (GDisplayLost.exchange(true)) return;
  if (LostHandler()) LostHandler()(AReason);
}

bool DisplayLost() { return GDisplayLost.load(); }
