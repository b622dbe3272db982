// The client program of the end-to-end runs under Wine, MainController.exe of the
// client folder. Started by the updater it appends "MainController.exe started
// with: <arguments>" to client-started.txt beside itself (as the samples' stand-in
// does on Linux). Started by a test as "--wait <seconds> <file>" it is the running
// client: it writes its own process id to the file (through a temporary file
// renamed at the end, so that a reader sees all or nothing) and ends after the
// seconds.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {
std::string Utf8(const wchar_t* AText) {
  int Length = WideCharToMultiByte(CP_UTF8, 0, AText, -1, nullptr, 0, nullptr, nullptr);
  std::string Text(Length > 0 ? Length - 1 : 0, '\0');
  if (Length > 1) WideCharToMultiByte(CP_UTF8, 0, AText, -1, Text.data(), Length, nullptr, nullptr);
  return Text;
}

bool WriteAll(HANDLE AFile, const std::string& AText) {
  DWORD Written = 0;
  return WriteFile(AFile, AText.data(), static_cast<DWORD>(AText.size()), &Written, nullptr) &&
         Written == AText.size();
}

int WaitAsTheClient(const wchar_t* ASeconds, const std::wstring& AFile) {
  std::wstring Temporary = AFile + L".tmp";
  HANDLE File = CreateFileW(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) return 3;
  bool Written = WriteAll(File, std::to_string(GetCurrentProcessId()) + "\n");
  CloseHandle(File);
  if (!Written || !MoveFileExW(Temporary.c_str(), AFile.c_str(), MOVEFILE_REPLACE_EXISTING)) return 3;
  Sleep(static_cast<DWORD>(_wtoi(ASeconds)) * 1000);
  return 0;
}

int RecordStart(wchar_t** AArguments, int ACount) {
  wchar_t Module[MAX_PATH];
  DWORD Length = GetModuleFileNameW(nullptr, Module, MAX_PATH);
  std::wstring Folder(Module, Length);
  Folder.resize(Folder.find_last_of(L"\\/") + 1);
  std::string Line = "MainController.exe started with:";
  for (int I = 1; I < ACount; ++I) Line += " " + Utf8(AArguments[I]);
  HANDLE File = CreateFileW((Folder + L"client-started.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) return 3;
  bool Written = WriteAll(File, Line + "\n");
  CloseHandle(File);
  return Written ? 0 : 3;
}
}  // namespace

int main() {
  int Count = 0;
  wchar_t** Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (Arguments == nullptr) return 2;
  if (Count == 4 && std::wstring(Arguments[1]) == L"--wait") return WaitAsTheClient(Arguments[2], Arguments[3]);
  return RecordStart(Arguments, Count);
}
