// press-button: a user in front of a Windows screen under Wine, acting on the
// visible windows of the updater's forms (window class "UpdaterForm").
//   press-button <text> <seconds>
//     waits up to the given time for a visible button of that text, clicks it
//     (BM_CLICK), prints the texts of the window's other controls (UTF-8, one a
//     line) and ends with 0; 1 when no such button showed in time.
//   press-button --steps <seconds> <step>...
//     does the steps in order, each waiting up to the given time for its window:
//       click:<button>           clicks the button (push, radio or check box)
//       click:<button>@<text>    the same, only in a window that shows <text>
//       type:<label>=<text>      sets the text of the edit that follows the label
//     prints the texts of each step's window after a line "== <step>"; ends with 0
//     when every step was done, 1 at the first that could not be.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What one step looks for: a control of a class and caption, in a window that
// shows a text (empty: any window).
struct TSearch {
  std::wstring Class;
  std::wstring Caption;
  std::wstring Shown;
  HWND Found = nullptr;
  bool ShownSeen = false;
  std::vector<std::wstring> Texts;
};

// The text of a control of another process: asked of the control itself
// (GetWindowText gives only captions across processes, no edit's text).
std::wstring Text(HWND AWindow) {
  DWORD_PTR Length = 0;
  SendMessageTimeoutW(AWindow, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &Length);
  std::wstring Result(static_cast<size_t>(Length) + 1, L'\0');
  DWORD_PTR Got = 0;
  SendMessageTimeoutW(AWindow, WM_GETTEXT, Result.size(), reinterpret_cast<LPARAM>(Result.data()), SMTO_ABORTIFHUNG,
                      2000, &Got);
  Result.resize(static_cast<size_t>(Got));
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
  if (!Search->Shown.empty() && Caption.find(Search->Shown) != std::wstring::npos) Search->ShownSeen = true;
  if (lstrcmpiW(Class, Search->Class.c_str()) == 0 && Caption == Search->Caption && IsWindowVisible(AChild))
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
  Search->Found = nullptr;
  Search->ShownSeen = Search->Shown.empty();
  EnumChildWindows(AWindow, VisitChild, ASearch);
  if (!Search->ShownSeen) Search->Found = nullptr;
  return Search->Found == nullptr;
}

// Looks for the control until the deadline: the control, or null.
HWND WaitFor(TSearch& ASearch, ULONGLONG AEnd) {
  while (GetTickCount64() < AEnd) {
    ASearch.Found = nullptr;
    EnumWindows(VisitTop, reinterpret_cast<LPARAM>(&ASearch));
    if (ASearch.Found) return ASearch.Found;
    Sleep(200);
  }
  return nullptr;
}

void PrintTexts(const TSearch& ASearch) {
  for (const std::wstring& Line : ASearch.Texts) std::printf("%s\n", Utf8(Line).c_str());
  std::fflush(stdout);
}

// One step of --steps: true when it was done.
bool DoStep(const std::wstring& AStep, ULONGLONG AWait) {
  TSearch Search;
  std::wstring Typed;
  if (AStep.rfind(L"click:", 0) == 0) {
    Search.Class = L"Button";
    Search.Caption = AStep.substr(6);
    size_t At = Search.Caption.find(L'@');
    if (At != std::wstring::npos) {
      Search.Shown = Search.Caption.substr(At + 1);
      Search.Caption.resize(At);
    }
  } else if (AStep.rfind(L"type:", 0) == 0) {
    size_t Equals = AStep.find(L'=');
    if (Equals == std::wstring::npos) return false;
    Search.Class = L"Static";
    Search.Caption = AStep.substr(5, Equals - 5);
    Typed = AStep.substr(Equals + 1);
  } else {
    return false;
  }
  HWND Control = WaitFor(Search, GetTickCount64() + AWait);
  std::printf("== %s\n", Utf8(AStep).c_str());
  if (!Control) return false;
  PrintTexts(Search);
  if (Search.Class == L"Button") {
    // Posted: a click may start a modal loop (an update, a message) of its own.
    PostMessageW(Control, BM_CLICK, 0, 0);
    return true;
  }
  HWND Edit = GetWindow(Control, GW_HWNDNEXT);  // a label comes just before its edit
  return Edit && SendMessageW(Edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Typed.c_str()));
}

int RunSteps(int ACount, wchar_t** AArguments) {
  const ULONGLONG Wait = 1000ull * static_cast<ULONGLONG>(_wtoi(AArguments[2]));
  for (int I = 3; I < ACount; ++I) {
    if (!DoStep(AArguments[I], Wait)) {
      std::fprintf(stderr, "press-button: step \"%s\" could not be done\n", Utf8(AArguments[I]).c_str());
      return 1;
    }
    Sleep(300);  // the form reacts before the next step looks at it
  }
  return 0;
}

}  // namespace

int main() {
  int Count = 0;
  wchar_t** Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Arguments || Count < 3) {
    std::fprintf(stderr, "usage: press-button <text> <seconds> | press-button --steps <seconds> <step>...\n");
    return 2;
  }
  if (lstrcmpW(Arguments[1], L"--steps") == 0) return RunSteps(Count, Arguments);
  TSearch Search;
  Search.Class = L"Button";
  Search.Caption = Arguments[1];
  HWND Button = WaitFor(Search, GetTickCount64() + 1000ull * static_cast<ULONGLONG>(_wtoi(Arguments[2])));
  if (!Button) {
    std::fprintf(stderr, "press-button: no button \"%s\" showed\n", Utf8(Search.Caption).c_str());
    return 1;
  }
  PostMessageW(Button, BM_CLICK, 0, 0);
  PrintTexts(Search);
  return 0;
}
