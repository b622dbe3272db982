// The application object of the Windows program on a desktop: the platform event
// loop, which also dispatches the thread's window messages, with the keyboard of the
// forms that are not modal (Tab, Enter for the default button, Escape) given to
// them first; the main window that the activation message restores and raises. GUI
// thread only, Post excepted.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>

#include "ui/Application.h"

class TWin32Application : public IApplication {
 public:
  TWin32Application();
  ~TWin32Application() override;

  void ProcessMessages() override;
  void HandleMessage(int ATimeoutMs) override;
  void Run() override;
  void Terminate() override;
  bool Terminated() const override { return FTerminated; }
  void SetMainWindowShown(bool AShown) override { FMainWindowShown = AShown; }
  void Activate() override;
  void CloseMainWindowNow() override;
  void Post(std::function<void()> AProc) override;
  TEventLoop& EventLoop() override { return *FLoop; }

  // The window that Activate raises and CloseMainWindowNow hides (nullptr: none).
  void SetMainWindow(HWND AWindow) { FMainWindow = AWindow; }
  HWND MainWindow() const { return FMainWindow; }
  // Runs a handler of a window's message: what it raises cannot pass through the
  // system's dispatching, so it is kept and raised again by the application call
  // that was dispatching (ProcessMessages, HandleMessage, Run).
  void Guarded(const std::function<void()>& AHandler);

 private:
  void RaiseKept();

  std::exception_ptr FKept;
  std::unique_ptr<TEventLoop> FLoop;
  HWND FMainWindow = nullptr;
  bool FTerminated = false;
  bool FMainWindowShown = false;
};

// The installed application object when it is this one, else nullptr.
TWin32Application* Win32Application();
// Runs a handler of a window's message guarded by this application object when it
// is installed (see Guarded), else as it is.
void RunGuarded(const std::function<void()>& AHandler);
