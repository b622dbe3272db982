// Stands in, in the Windows tests, for a program that the updater starts: writes its
// arguments, one per line in UTF-8, to the file that the environment variable
// UPDATER_RECORD_<its own file name without extension, in upper case> names,
// through a temporary file renamed at the end, so that a reader sees all or nothing.
#include <windows.h>

#include <cwctype>
#include <string>

namespace {
std::string Utf8(const wchar_t* AText) {
  int Length = WideCharToMultiByte(CP_UTF8, 0, AText, -1, nullptr, 0, nullptr, nullptr);
  std::string Text(Length > 0 ? Length - 1 : 0, '\0');
  if (Length > 1) WideCharToMultiByte(CP_UTF8, 0, AText, -1, Text.data(), Length, nullptr, nullptr);
  return Text;
}

std::wstring OutputName() {
  wchar_t Module[MAX_PATH];
  DWORD Length = GetModuleFileNameW(nullptr, Module, MAX_PATH);
  std::wstring Name(Module, Length);
  Name = Name.substr(Name.find_last_of(L"\\/") + 1);
  Name = Name.substr(0, Name.find_last_of(L'.'));
  for (wchar_t& C : Name) C = static_cast<wchar_t>(std::towupper(C));
  std::wstring Variable = L"UPDATER_RECORD_" + Name;
  wchar_t Value[32768];
  DWORD Size = GetEnvironmentVariableW(Variable.c_str(), Value, 32768);
  return Size > 0 && Size < 32768 ? std::wstring(Value, Size) : std::wstring();
}
}  // namespace

int main() {
  std::wstring Output = OutputName();
  if (Output.empty()) return 2;
  int Count = 0;
  wchar_t** Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
  std::string Text;
  for (int I = 1; I < Count; ++I) Text += Utf8(Arguments[I]) + "\n";
  std::wstring Temporary = Output + L".tmp";
  HANDLE File = CreateFileW(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) return 3;
  DWORD Written = 0;
  bool Done = WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr) && Written == Text.size();
  CloseHandle(File);
  if (!Done || !MoveFileExW(Temporary.c_str(), Output.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
  return 0;
}
