#include "EventLoop.h"

#include <windows.h>

#include "OSError.h"
#include "Win32Error.h"

TEventLoop::TEventLoop() : FWakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (!FWakeEvent) {
    FailWin32();
    RaiseLastOSError();
  }
}

TEventLoop::~TEventLoop() { CloseHandle(FWakeEvent); }

void TEventLoop::Wake() { SetEvent(FWakeEvent); }

bool TEventLoop::ProcessEvents(int ATimeoutMs) {
  HANDLE Wake = FWakeEvent;
  DWORD Timeout = ATimeoutMs < 0 ? INFINITE : static_cast<DWORD>(ATimeoutMs);
  // Wakes for a Post and for any message of the thread's windows, also one that
  // arrived before the wait began.
  if (MsgWaitForMultipleObjectsEx(1, &Wake, Timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_FAILED) {
    FailWin32();
    RaiseLastOSError();
  }
  bool Dispatched = false;
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    Dispatched = true;
    if (FMessageFilter && FMessageFilter(&Message)) continue;
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
  bool Ran = RunQueued();
  return Ran || Dispatched;
}
