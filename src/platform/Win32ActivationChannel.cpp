#include "ActivationChannel.h"

#include <cerrno>

#include "EventLoop.h"
#include "SysExceptions.h"
#include "Win32HiddenWindow.h"
#include "WideText.h"

namespace {
constexpr const wchar_t* ActivationWindowClass = L"UpdaterActivationWindow";

// The message registered under the channel's name (the same number in every process).
UINT ActivationMessage(const std::wstring& AName) { return RegisterWindowMessageW(AName.c_str()); }

// The listener is a top-level window where the session has a desktop (a broadcast
// of the message reaches it there), else a message-only one.
HWND FindListener(const std::wstring& AName) {
  HWND Window = FindWindowExW(nullptr, nullptr, ActivationWindowClass, AName.c_str());
  return Window ? Window : FindWindowExW(HWND_MESSAGE, nullptr, ActivationWindowClass, AName.c_str());
}

LRESULT CALLBACK ActivationWindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  wchar_t Title[256];
  int Length = GetWindowTextW(AWindow, Title, 256);
  if (Length > 0 && AMessage == ActivationMessage(std::wstring(Title, static_cast<size_t>(Length)))) {
    if (auto* Handler = HiddenWindowOwner<std::function<void()>>(AWindow)) (*Handler)();
    return 0;
  }
  return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}
}  // namespace

TActivationChannel::TActivationChannel(const std::string& AName, TEventLoop&, std::function<void()> AHandler)
    : FHandler(std::move(AHandler)) {
  std::wstring Name = Utf8ToWide(AName);
  if (FindListener(Name)) throw EOSError(EADDRINUSE, "Another instance listens under the name " + AName);
  try {
    // Top-level: the client (or another program) may broadcast the message to all
    // top-level windows instead of looking for this one.
    FWindow = CreateHiddenWindow(ActivationWindowClass, ActivationWindowProc, Name, nullptr, &FHandler);
  } catch (const EOSError&) {
    // Without a desktop (a service, Wine without a display) no top-level window can
    // be made: a message-only window still takes the message sent to it directly.
    FWindow = CreateHiddenWindow(ActivationWindowClass, ActivationWindowProc, Name, HWND_MESSAGE, &FHandler);
  }
}

TActivationChannel::~TActivationChannel() { DestroyWindow(static_cast<HWND>(FWindow)); }

bool TActivationChannel::Send(const std::string& AName) {
  std::wstring Name = Utf8ToWide(AName);
  HWND Listener = FindListener(Name);
  return Listener && PostMessageW(Listener, ActivationMessage(Name), 0, 0);
}
