#include "WindowGhosting.h"

#include <windows.h>

void DisableWindowGhosting() {
  HMODULE User = GetModuleHandleW(L"user32.dll");
  if (!User) return;
  using TDisable = void(WINAPI*)();
  // Absent on old systems: then there is nothing to switch off.
  auto Disable = reinterpret_cast<TDisable>(reinterpret_cast<void*>(GetProcAddress(User, "DisableProcessWindowsGhosting")));
  if (Disable) Disable();
}
