// Hidden windows through which the Win32 sources take messages of the system and of
// other processes on the thread that made them (the thread of the event loop).
#pragma once

#include <windows.h>

#include <string>

// Makes a hidden window of the class (registered on first use with AProc), titled
// ATitle, whose GWLP_USERDATA holds AOwner. AParent HWND_MESSAGE makes a
// message-only window; nullptr a top-level one, which broadcasts such as
// WM_QUERYENDSESSION reach. Raises EOSError on failure.
HWND CreateHiddenWindow(const wchar_t* AClassName, WNDPROC AProc, const std::wstring& ATitle, HWND AParent,
                        void* AOwner);

// The owner stored with the window.
template <typename T>
T* HiddenWindowOwner(HWND AWindow) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(AWindow, GWLP_USERDATA));
}
