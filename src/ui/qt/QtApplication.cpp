#include "QtApplication.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/EventLoop.h"

TQtApplication::TQtApplication()
    : FLoop(std::make_unique<TEventLoop>()),
      FNotifier(std::make_unique<QSocketNotifier>(FLoop->PollFd(), QSocketNotifier::Read)) {
  // The program ends when the main window says so, not when its last window closes
  // (a progress window may be the last one for a moment).
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
    Guarded([this] { FLoop->ProcessEvents(0); });
  });
}

TQtApplication::~TQtApplication() = default;

void TQtApplication::Guarded(const std::function<void()>& AHandler) {
  try {
    AHandler();
  } catch (...) {
    // Qt cannot pass it on: kept for the dispatching call, which raises it. A second
    // one before that call returns is dropped; the first ends the dispatching.
    if (!FKept) FKept = std::current_exception();
  }
}

void TQtApplication::RaiseKept() {
  if (!FKept) return;
  std::exception_ptr Kept = FKept;
  FKept = nullptr;
  std::rethrow_exception(Kept);
}

void TQtApplication::ProcessMessages() {
  // Without a display Qt ends the process on its next look at the connection: what
  // runs before that (the end of a run) is served by the platform loop alone.
  if (!DisplayLost()) QCoreApplication::processEvents();
  RaiseKept();
  while (FLoop->ProcessEvents(0)) {
  }
}

void TQtApplication::HandleMessage(int ATimeoutMs) {
  if (ATimeoutMs == 0 || DisplayLost()) {
    ProcessMessages();
    return;
  }
  // Waits for the next event; a timer's event ends the wait at the time-out.
  QTimer Timer;
  Timer.setSingleShot(true);
  if (ATimeoutMs > 0) Timer.start(ATimeoutMs);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  RaiseKept();
}

void TQtApplication::Run() {
  ProcessMessages();
  while (FMainWindowShown && !FTerminated) HandleMessage(-1);
}

void TQtApplication::Terminate() {
  FTerminated = true;
  // Wakes a Run that waits for events.
  FLoop->Post([] {});
}

void TQtApplication::Activate() {
  if (!FMainWindow) return;
  FMainWindow->setWindowState(FMainWindow->windowState() & ~Qt::WindowMinimized);
  FMainWindow->show();
  FMainWindow->raise();
  FMainWindow->activateWindow();
}

void TQtApplication::CloseMainWindowNow() {
  if (FMainWindow) FMainWindow->hide();
  Terminate();
}

void TQtApplication::Post(std::function<void()> AProc) { FLoop->Post(std::move(AProc)); }

TQtApplication* QtApplication() { return dynamic_cast<TQtApplication*>(&Application()); }

void RunGuarded(const std::function<void()>& AHandler) {
  if (TQtApplication* App = QtApplication())
    App->Guarded(AHandler);
  else
    AHandler();
}
