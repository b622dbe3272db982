#include "ui/win32/Win32Application.h"

#include "platform/EventLoop.h"
#include "ui/win32/Win32Controls.h"

namespace {

// The form whose window (or one of its controls) the message is for, if any.
TWin32Form* FormOf(HWND AWindow) {
  HWND Top = AWindow ? GetAncestor(AWindow, GA_ROOT) : nullptr;
  if (!Top) return nullptr;
  wchar_t Class[32] = L"";
  GetClassNameW(Top, Class, 32);
  if (lstrcmpW(Class, L"UpdaterForm") != 0) return nullptr;
  return reinterpret_cast<TWin32Form*>(GetWindowLongPtrW(Top, GWLP_USERDATA));
}

// Escape and Enter as the form decides, then the dialog keys (Tab, arrows among
// radio buttons, Space on a button) as for a dialog box.
bool FilterFormKeys(void* AMessage) {
  MSG& Message = *static_cast<MSG*>(AMessage);
  if (Message.message < WM_KEYFIRST || Message.message > WM_KEYLAST) return false;
  TWin32Form* Form = FormOf(Message.hwnd);
  if (!Form) return false;
  return Form->PreviewKey(Message) || IsDialogMessageW(Form->Handle(), &Message);
}

}  // namespace

TWin32Application::TWin32Application() : FLoop(std::make_unique<TEventLoop>()) {
  FLoop->SetMessageFilter(FilterFormKeys);
}

TWin32Application::~TWin32Application() = default;

void TWin32Application::Guarded(const std::function<void()>& AHandler) {
  try {
    AHandler();
  } catch (...) {
    // The first one ends the dispatching; a second before that is dropped.
    if (!FKept) FKept = std::current_exception();
  }
}

void TWin32Application::RaiseKept() {
  if (!FKept) return;
  std::exception_ptr Kept = FKept;
  FKept = nullptr;
  std::rethrow_exception(Kept);
}

void TWin32Application::ProcessMessages() {
  while (FLoop->ProcessEvents(0)) RaiseKept();
  RaiseKept();
}

void TWin32Application::HandleMessage(int ATimeoutMs) {
  FLoop->ProcessEvents(ATimeoutMs);
  RaiseKept();
}

void TWin32Application::Run() {
  ProcessMessages();
  while (FMainWindowShown && !FTerminated) HandleMessage(-1);
}

void TWin32Application::Terminate() {
  FTerminated = true;
  FLoop->Post([] {});  // wakes a Run that waits
}

void TWin32Application::Activate() {
  if (!FMainWindow || !IsWindow(FMainWindow)) return;
  if (IsIconic(FMainWindow)) ShowWindow(FMainWindow, SW_RESTORE);
  SetForegroundWindow(FMainWindow);
  BringWindowToTop(FMainWindow);
}

void TWin32Application::CloseMainWindowNow() {
  if (FMainWindow && IsWindow(FMainWindow)) ShowWindow(FMainWindow, SW_HIDE);
  Terminate();
}

void TWin32Application::Post(std::function<void()> AProc) { FLoop->Post(std::move(AProc)); }

TWin32Application* Win32Application() { return dynamic_cast<TWin32Application*>(&Application()); }

void RunGuarded(const std::function<void()>& AHandler) {
  if (TWin32Application* App = Win32Application())
    App->Guarded(AHandler);
  else
    AHandler();
}
