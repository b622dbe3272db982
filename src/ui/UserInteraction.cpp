#include "UserInteraction.h"

#include "ConsoleInteraction.h"

namespace {
std::shared_ptr<IUserInteraction>& Installed() {
  static std::shared_ptr<IUserInteraction> Interaction = std::make_shared<TConsoleInteraction>();
  return Interaction;
}

std::string& Title() {
  static std::string Text = "updater";
  return Text;
}
}  // namespace

namespace {
// The progress window of a form that has none.
class TSilentProgressView : public IProgressView {
 public:
  void SetCaption(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void SetProgress(int, int) override {}
  void Show() override {}
  void Repaint() override {}
};
}  // namespace

std::unique_ptr<IProgressView> IUserInteraction::CreateProgressView() {
  return std::make_unique<TSilentProgressView>();
}

void IUserInteraction::SetBusyCursor(bool) {}

TBusyCursor::TBusyCursor() { UserInteraction().SetBusyCursor(true); }

TBusyCursor::~TBusyCursor() { UserInteraction().SetBusyCursor(false); }

IUserInteraction& UserInteraction() { return *Installed(); }

void InstallUserInteraction(std::shared_ptr<IUserInteraction> AInteraction) {
  Installed() = AInteraction ? std::move(AInteraction) : std::make_shared<TConsoleInteraction>();
}

const std::string& ApplicationTitle() { return Title(); }

void SetApplicationTitle(const std::string& ATitle) { Title() = ATitle; }
