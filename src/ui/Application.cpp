#include "Application.h"

#include "ConsoleApplication.h"

namespace {
std::shared_ptr<IApplication>& Installed() {
  static std::shared_ptr<IApplication> Instance = std::make_shared<TConsoleApplication>();
  return Instance;
}
}  // namespace

IApplication& Application() { return *Installed(); }

void InstallApplication(std::shared_ptr<IApplication> AApplication) {
  Installed() = AApplication ? std::move(AApplication) : std::make_shared<TConsoleApplication>();
}
