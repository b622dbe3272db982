#include "SessionEnd.h"

#include <atomic>

#include "EventLoop.h"
#include "SysExceptions.h"
#include "Win32HiddenWindow.h"

namespace {
constexpr DWORD SessionEndShutdownLevel = 0x3FF;
constexpr const wchar_t* SessionWindowClass = L"UpdaterSessionEndWindow";

// Set when the system asked whether the session may end: the process-wide fact
// that SessionEndSignalPending reports (POSIX keeps it in the pending signals).
std::atomic<bool> SessionEnding{false};

LRESULT CALLBACK SessionWindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
    case WM_QUERYENDSESSION:
      SessionEnding = true;
      return TRUE;  // the session may end: the update stops at its next safe point
    case WM_ENDSESSION:
      // Handled whatever its parameter says: the program ends with the session's
      // end, and also when the system tells that the end was called off (another
      // program refused it) after it had asked this one. The process may be ended
      // as soon as this message returns: the handler runs now, on this (the loop's)
      // thread.
      if (auto* Handler = HiddenWindowOwner<std::function<void()>>(AWindow)) (*Handler)();
      return 0;
    default:
      return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  }
}
}  // namespace

bool SessionEndSignalPending() { return SessionEnding; }

TSessionEndWatch::TSessionEndWatch(TEventLoop&, std::function<void()> AHandler) : FHandler(std::move(AHandler)) {
  // Shut down first among the applications at the end of the session, and without
  // the system's dialog that offers to retry a program that is slow to end. A
  // refusal changes only the order: not reported.
  SetProcessShutdownParameters(SessionEndShutdownLevel, SHUTDOWN_NORETRY);
  try {
    FWindow = CreateHiddenWindow(SessionWindowClass, SessionWindowProc, L"", nullptr, &FHandler);
  } catch (const EOSError&) {
    // Without a desktop (a service, Wine without a display) no top-level window can
    // be made, and there is no user session to end: a message-only window keeps the
    // watch alive for messages sent to it directly.
    FWindow = CreateHiddenWindow(SessionWindowClass, SessionWindowProc, L"", HWND_MESSAGE, &FHandler);
  }
}

TSessionEndWatch::~TSessionEndWatch() { DestroyWindow(static_cast<HWND>(FWindow)); }
