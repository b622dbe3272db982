#include "Application.h"

#include "ConsoleApplication.h"

namespace {
// Never destroyed: objects that watch the loop may still unregister at exit, in
// whatever order the other process-wide objects go.
std::shared_ptr<IApplication>& Installed() {
  static auto* Instance = new std::shared_ptr<IApplication>(std::make_shared<TConsoleApplication>());
  return *Instance;
}
}  // namespace

IApplication& Application() { return *Installed(); }

void InstallApplication(std::shared_ptr<IApplication> AApplication) {
  Installed() = AApplication ? std::move(AApplication) : std::make_shared<TConsoleApplication>();
}
