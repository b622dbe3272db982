// The application object of a run with a display: the Qt event loop drives the
// platform event loop (queued procedures, watched descriptors) through a notifier
// on its descriptor, so both are served wherever the program waits. An exception
// raised by a queued procedure or a window's handler inside Qt's dispatching cannot
// pass through Qt: it is kept and raised again by the application call that was
// dispatching (ProcessMessages, HandleMessage, Run). GUI thread only, Post excepted.
#pragma once

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

#include "ui/Application.h"

class QSocketNotifier;

class TQtApplication : public IApplication {
 public:
  // Needs the QApplication.
  TQtApplication();
  ~TQtApplication() override;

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

  // The window that Activate raises and CloseMainWindowNow closes.
  void SetMainWindow(QWidget* AWindow) { FMainWindow = AWindow; }
  // Runs a handler called from Qt's dispatching; what it raises is kept for the
  // application call that dispatches.
  void Guarded(const std::function<void()>& AHandler);

 private:
  void RaiseKept();

  std::unique_ptr<TEventLoop> FLoop;
  std::unique_ptr<QSocketNotifier> FNotifier;
  QPointer<QWidget> FMainWindow;
  std::exception_ptr FKept;
  bool FTerminated = false;
  bool FMainWindowShown = false;
};

// The installed application object when it is the Qt one, else nullptr.
TQtApplication* QtApplication();
// Runs a handler of a window's signal: guarded by the Qt application object when it
// is installed (see Guarded), else called as it is.
void RunGuarded(const std::function<void()>& AHandler);
