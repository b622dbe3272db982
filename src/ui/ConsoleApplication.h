// The application object of a run without a display: the platform event loop, no
// windows (activation has nothing to raise).
#pragma once

#include <memory>

#include "Application.h"

class TConsoleApplication : public IApplication {
 public:
  TConsoleApplication();
  ~TConsoleApplication() override;
  void ProcessMessages() override;
  void HandleMessage(int ATimeoutMs) override;
  void Run() override;
  void Terminate() override { FTerminated = true; }
  bool Terminated() const override { return FTerminated; }
  void SetMainWindowShown(bool AShown) override { FMainWindowShown = AShown; }
  void Activate() override {}
  void Post(std::function<void()> AProc) override;
  TEventLoop& EventLoop() override { return *FLoop; }

 private:
  std::unique_ptr<TEventLoop> FLoop;
  bool FTerminated = false;
  bool FMainWindowShown = false;
};
