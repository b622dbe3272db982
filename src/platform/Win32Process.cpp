// <windows.h> declares GetCurrentProcessId() with another return type than ours:
// its declaration is renamed while the header is read.
#define GetCurrentProcessId Win32GetCurrentProcessId
#include <windows.h>
#undef GetCurrentProcessId

#include "Process.h"

#include "OSError.h"
#include "Win32Error.h"
#include "WideText.h"

namespace {
class TWin32ProcessHandle : public TProcessHandle {
 public:
  explicit TWin32ProcessHandle(HANDLE AProcess) : FProcess(AProcess) {}
  ~TWin32ProcessHandle() override { CloseHandle(FProcess); }
  TWin32ProcessHandle(const TWin32ProcessHandle&) = delete;
  TWin32ProcessHandle& operator=(const TWin32ProcessHandle&) = delete;

  TProcessWait Wait(int ATimeoutMs) override {
    DWORD Result = WaitForSingleObject(FProcess, ATimeoutMs < 0 ? INFINITE : static_cast<DWORD>(ATimeoutMs));
    if (Result == WAIT_OBJECT_0) return TProcessWait::Ended;
    if (Result == WAIT_TIMEOUT) return TProcessWait::TimedOut;
    FailWin32();
    return TProcessWait::Failed;
  }

 private:
  HANDLE FProcess;
};

// One argument quoted by the rule that CommandLineToArgvW and the C runtime read
// back: backslashes count only in front of a quote.
std::wstring QuoteArgument(const std::wstring& AArgument) {
  if (!AArgument.empty() && AArgument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return AArgument;
  std::wstring Result = L"\"";
  size_t Backslashes = 0;
  for (wchar_t C : AArgument) {
    if (C == L'\\') {
      ++Backslashes;
      continue;
    }
    Result.append(C == L'"' ? Backslashes * 2 + 1 : Backslashes, L'\\');
    Backslashes = 0;
    Result += C;
  }
  Result.append(Backslashes * 2, L'\\');
  return Result + L"\"";
}
}  // namespace

// The process id through the pseudo handle: the renamed declaration has no import of its name.
int64_t GetCurrentProcessId() { return static_cast<int64_t>(GetProcessId(GetCurrentProcess())); }

std::unique_ptr<TProcessHandle> TProcessHandle::Open(int64_t AProcessId) {
  if (AProcessId <= 0 || AProcessId > 0xFFFFFFFF) return nullptr;
  HANDLE Process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(AProcessId));
  if (!Process) {
    FailWin32();
    return nullptr;
  }
  auto Handle = std::make_unique<TWin32ProcessHandle>(Process);
  // A process that has ended but whose object is still open elsewhere: nothing to wait for.
  if (Handle->Wait(0) == TProcessWait::Ended) return nullptr;
  return Handle;
}

bool StartDetachedProcess(const std::string& AFile, const std::vector<std::string>& AArguments) {
  std::wstring File = Utf8ToWide(AFile);
  std::wstring CommandLine = QuoteArgument(File);
  for (const std::string& Argument : AArguments) CommandLine += L" " + QuoteArgument(Utf8ToWide(Argument));
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  // No handle of ours is inherited; the new program gets a process group of its
  // own so that a console's Ctrl+C for the starter does not reach it.
  if (!CreateProcessW(File.c_str(), CommandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &Startup, &Info))
    return FailWin32();
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
  return true;
}
