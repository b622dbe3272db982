#include "UserInteraction.h"

#include "ConsoleInteraction.h"

namespace {
// Never destroyed, like the application object: usable until the very end.
std::shared_ptr<IUserInteraction>& Installed() {
  static auto* Interaction = new std::shared_ptr<IUserInteraction>(std::make_shared<TConsoleInteraction>());
  return *Interaction;
}

std::string& Title() {
  static std::string Text = "updater";
  return Text;
}
}  // namespace

IUserInteraction& UserInteraction() { return *Installed(); }

void InstallUserInteraction(std::shared_ptr<IUserInteraction> AInteraction) {
  Installed() = AInteraction ? std::move(AInteraction) : std::make_shared<TConsoleInteraction>();
}

const std::string& ApplicationTitle() { return Title(); }

void SetApplicationTitle(const std::string& ATitle) { Title() = ATitle; }
