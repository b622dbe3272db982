/*
 * Registers a window class when needed and creates an invisible window of it that carries a
 * pointer to its owner.
 */
#include "Win32HiddenWindow.h"

#include "OSError.h"
#include "Win32Error.h"

HWND CreateHiddenWindow(const wchar_t* AClassName, WNDPROC AProc, const std::wstring& ATitle, HWND AParent,
                        void* AOwner) {
  HINSTANCE Instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = AProc;
  Class.hInstance = Instance;
  Class.lpszClassName = AClassName;
  // A class registered before (by an earlier window of the process) is used as it is.
  if (!RegisterClassExW(&Class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    FailWin32();
    RaiseLastOSError();
  }
  HWND Window = CreateWindowExW(0, AClassName, ATitle.c_str(), WS_POPUP, 0, 0, 0, 0, AParent, nullptr, Instance,
                                nullptr);
  if (!Window) {
    FailWin32();
    RaiseLastOSError();
  }
  // Set only after creation, so messages sent during CreateWindowExW, such as WM_CREATE, reach
  // AProc while the owner is still null; AProc has to allow for that.
  SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(AOwner));
  return Window;
}
