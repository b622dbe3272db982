// updater-win32shots <folder> [name...]: shows the native Windows forms of the
// table (Win32ShotTable.cpp) one after the other and writes a picture of each
// window, caption and frame included, as <folder>\<name>.bmp; with names, only
// those. win32shots.sh runs it under Wine on a virtual display and turns the
// pictures into PNG files.
#include "ui/UserInteraction.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Win32ShotTable.h"
#include "platform/ProgramArguments.h"
#include "platform/WideText.h"

namespace {

// Handles the window messages for a while, so that the window is drawn.
void Settle(int AMilliseconds) {
  const ULONGLONG End = GetTickCount64() + static_cast<ULONGLONG>(AMilliseconds);
  MSG Message{};
  while (GetTickCount64() < End) {
    while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&Message);
      DispatchMessageW(&Message);
    }
    Sleep(20);
  }
}

bool WriteAll(HANDLE AFile, const void* AData, DWORD ASize) {
  DWORD Written = 0;
  return WriteFile(AFile, AData, ASize, &Written, nullptr) && Written == ASize;
}

// The window's rectangle of the screen as a 24-bit BMP file.
bool SaveWindow(HWND AWindow, const std::string& APath) {
  RECT Rect{};
  GetWindowRect(AWindow, &Rect);
  const int Width = Rect.right - Rect.left, Height = Rect.bottom - Rect.top;
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  BITMAPINFO Info{};
  Info.bmiHeader = {sizeof(BITMAPINFOHEADER), Width, Height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(Screen, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HGDIOBJ Old = SelectObject(Memory, Bitmap);
  BitBlt(Memory, 0, 0, Width, Height, Screen, Rect.left, Rect.top, SRCCOPY);
  SelectObject(Memory, Old);
  GdiFlush();
  const DWORD Stride = static_cast<DWORD>((Width * 3 + 3) & ~3);
  const DWORD Size = Stride * static_cast<DWORD>(Height);
  BITMAPFILEHEADER File{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) + Size, 0, 0,
                        static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
  bool Saved = false;
  HANDLE Out = CreateFileW(Utf8ToWide(APath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (Out != INVALID_HANDLE_VALUE) {
    Saved = WriteAll(Out, &File, sizeof(File)) && WriteAll(Out, &Info.bmiHeader, sizeof(Info.bmiHeader)) &&
            WriteAll(Out, Bits, Size);
    CloseHandle(Out);
  }
  DeleteObject(Bitmap);
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
  return Saved;
}

bool Wanted(const std::vector<std::string>& ANames, const char* AName) {
  if (ANames.size() < 3) return true;
  for (size_t I = 2; I < ANames.size(); ++I)
    if (ANames[I] == AName) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> Arguments = ProgramArguments(argc, argv);
  if (Arguments.size() < 2) {
    std::fprintf(stderr, "usage: updater-win32shots <folder> [name...]\n");
    return 2;
  }
  if (!DesktopAvailable()) {
    std::fprintf(stderr, "updater-win32shots: no display to show the windows on\n");
    return 1;
  }
  SetApplicationTitle("Обновление клиентской части");
  int Status = 0;
  for (const TWin32Shot& Shot : Win32Shots()) {
    if (!Wanted(Arguments, Shot.Name)) continue;
    std::unique_ptr<TWin32Form> Form = Shot.Make();
    ShowWindow(Form->Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(Form->Handle());
    if (Shot.Prepare) Shot.Prepare(*Form);
    Settle(600);
    const std::string Path = Arguments[1] + "\\" + Shot.Name + ".bmp";
    if (SaveWindow(Form->Handle(), Path)) {
      std::printf("%s\n", Shot.Name);
    } else {
      std::fprintf(stderr, "updater-win32shots: cannot write %s\n", Path.c_str());
      Status = 1;
    }
    std::fflush(stdout);
  }
  return Status;
}
