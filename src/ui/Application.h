// The application object: the main thread's message loop, its termination, and the
// main window's restore and raise. The console form runs the platform event loop;
// the Qt form comes with the windows. One process-wide instance, used on the GUI
// thread (Post excepted, which any thread may call).
#pragma once

#include <functional>
#include <memory>
#include <string>

class TEventLoop;

class IApplication {
 public:
  virtual ~IApplication() = default;
  // Handles the pending events without waiting (what a long step calls to stay
  // responsive).
  virtual void ProcessMessages() = 0;
  // Waits up to ATimeoutMs for an event and handles what came.
  virtual void HandleMessage(int ATimeoutMs) = 0;
  // The message loop: runs until Terminate; returns at once when no main window
  // was shown.
  virtual void Run() = 0;
  // Ends the message loop after the current event.
  virtual void Terminate() = 0;
  virtual bool Terminated() const = 0;
  // Marks that a main window exists (the loop then waits for its end).
  virtual void SetMainWindowShown(bool AShown) = 0;
  // Restores a minimised main window and brings it to the front.
  virtual void Activate() = 0;
  // Closes the main window at once, without its close query, which ends the message
  // loop.
  virtual void CloseMainWindowNow() { Terminate(); }
  // Queues a procedure to run on the GUI thread; any thread may call it.
  virtual void Post(std::function<void()> AProc) = 0;
  // The platform event loop behind the application, for watching descriptors.
  virtual TEventLoop& EventLoop() = 0;
};

IApplication& Application();
// Installs another application object (the Qt one, or a test's); nullptr puts the
// console one back.
void InstallApplication(std::shared_ptr<IApplication> AApplication);

// The display going away for good: the windowing library ends the process right
// after it says so (Qt on a broken X connection). The handler set here runs once,
// on the thread that noticed (the GUI thread), with the reason, before the process
// ends; it must not touch any window nor let events be handled. An empty handler
// (the default) does nothing. Set and cleared on the GUI thread.
using TDisplayLostHandler = std::function<void(const std::string& AReason)>;
void SetDisplayLostHandler(TDisplayLostHandler AHandler);
// Called by the forms library when the display has gone: runs the handler, once.
void ReportDisplayLost(const std::string& AReason);
// Whether the display has gone: events are no longer handled.
bool DisplayLost();
