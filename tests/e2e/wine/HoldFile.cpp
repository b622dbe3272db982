// Another program that holds a file, as a virus scanner or an indexer does with a
// file just written: "HoldFile.exe <file> <milliseconds> <ready file>" opens the
// file for reading, sharing reading only (no writing, no deleting or renaming),
// creates the ready file once it holds it, and lets the file go after the
// milliseconds. Exit code 0, or 2 when the file could not be opened.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int main() {
  int Count = 0;
  wchar_t** Args = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (Args == nullptr || Count != 4) return 1;
  HANDLE File = CreateFileW(Args[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) return 2;
  HANDLE Ready = CreateFileW(Args[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (Ready != INVALID_HANDLE_VALUE) CloseHandle(Ready);
  Sleep(static_cast<DWORD>(std::wcstoul(Args[2], nullptr, 10)));
  CloseHandle(File);
  LocalFree(Args);
  return 0;
}
