// press-button <text> <seconds>: a user in front of a Windows screen under Wine.
// Waits up to the given time for a visible window of the updater's forms with a
// visible button of that text, clicks it (BM_CLICK), prints the texts of the
// window's other controls (UTF-8, one a line) and ends with 0; 1 when no such
// button showed in time.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TSearch {
  std::wstring Button;
  HWND Found = nullptr;
  std::vector<std::wstring> Texts;
};

std::wstring Text(HWND AWindow) {
  std::wstring Result(static_cast<size_t>(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  Result.resize(static_cast<size_t>(GetWindowTextW(AWindow, Result.data(), static_cast<int>(Result.size()))));
  return Result;
}

std::string Utf8(const std::wstring& AText) {
  int Size = WideCharToMultiByte(CP_UTF8, 0, AText.c_str(), static_cast<int>(AText.size()), nullptr, 0, nullptr, nullptr);
  std::string Result(static_cast<size_t>(Size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, AText.c_str(), static_cast<int>(AText.size()), Result.data(), Size, nullptr, nullptr);
  return Result;
}

BOOL CALLBACK VisitChild(HWND AChild, LPARAM ASearch) {
  auto* Search = reinterpret_cast<TSearch*>(ASearch);
  wchar_t Class[32] = L"";
  GetClassNameW(AChild, Class, 32);
  const std::wstring Caption = Text(AChild);
  if (lstrcmpiW(Class, L"Button") == 0 && Caption == Search->Button && IsWindowVisible(AChild))
    Search->Found = AChild;
  else if (!Caption.empty())
    Search->Texts.push_back(Caption);
  return TRUE;
}

BOOL CALLBACK VisitTop(HWND AWindow, LPARAM ASearch) {
  wchar_t Class[32] = L"";
  GetClassNameW(AWindow, Class, 32);
  if (lstrcmpW(Class, L"UpdaterForm") != 0 || !IsWindowVisible(AWindow)) return TRUE;
  auto* Search = reinterpret_cast<TSearch*>(ASearch);
  Search->Texts.clear();
  EnumChildWindows(AWindow, VisitChild, ASearch);
  return Search->Found == nullptr;
}

}  // namespace

int main() {
  int Count = 0;
  wchar_t** Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Arguments || Count < 3) {
    std::fprintf(stderr, "usage: press-button <text> <seconds>\n");
    return 2;
  }
  TSearch Search;
  Search.Button = Arguments[1];
  const ULONGLONG End = GetTickCount64() + 1000ull * static_cast<ULONGLONG>(_wtoi(Arguments[2]));
  while (GetTickCount64() < End) {
    EnumWindows(VisitTop, reinterpret_cast<LPARAM>(&Search));
    if (Search.Found) {
      PostMessageW(Search.Found, BM_CLICK, 0, 0);
      for (const std::wstring& Line : Search.Texts) std::printf("%s\n", Utf8(Line).c_str());
      return 0;
    }
    Sleep(200);
  }
  std::fprintf(stderr, "press-button: no button \"%s\" showed\n", Utf8(Search.Button).c_str());
  return 1;
}
