/*
 * Forwards the application object's calls to the event loop that it owns.
 */
#include "ConsoleApplication.h"

#include "platform/EventLoop.h"

TConsoleApplication::TConsoleApplication() : FLoop(std::make_unique<TEventLoop>()) {}

TConsoleApplication::~TConsoleApplication() = default;

void TConsoleApplication::ProcessMessages() {
  while (FLoop->ProcessEvents(0)) {
  }
}

void TConsoleApplication::HandleMessage(int ATimeoutMs) { FLoop->ProcessEvents(ATimeoutMs); }

void TConsoleApplication::Run() {
  // Handles what is already queued first, so this happens even when no main window is shown.
  ProcessMessages();
  while (FMainWindowShown && !FTerminated) FLoop->ProcessEvents(-1);
}

void TConsoleApplication::Post(std::function<void()> AProc) { FLoop->Post(std::move(AProc)); }
