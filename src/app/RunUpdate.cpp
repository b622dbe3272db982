#include "RunUpdate.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "app/ClientEnvironment.h"
#include "app/CommandLine.h"
#include "app/ShellStart.h"
#include "common/ClientNames.h"
#include "common/RunLog.h"
#include "common/Variants.h"
#include "jobs/NError.h"
#include "platform/OSError.h"
#include "platform/Process.h"
#include "platform/SysExceptions.h"
#include "settings/ClientIniParams.h"
#include "settings/Updater_Params.h"
#include "ui/Application.h"
#include "ui/Prog_Form.h"
#include "ui/UserInteraction.h"
#include "update/ClientFolderGuard.h"
#include "update/ClientPaths.h"
#include "update/InUseRetry.h"
#include "update/RunStop.h"
#include "update/UpdateFromServer.h"
#include "update/UpdateFromShare.h"
#include "update/UpdaterTransaction.h"

namespace {

constexpr int ShareUpdateKind = 1;
constexpr int ExtendedListUpdateKind = 4;
constexpr int WaitPassMs = 1000;
constexpr int RestartChecks = 10;
constexpr int MessagePasses = 101;

bool AutomaticMode() { return CommandLineSwitches().HasSwitch("/UPDATEMODE"); }

// The share folder of the effective update kind; empty means the server.
std::string SourcePath(int AKind) {
  if (AKind == ShareUpdateKind) return UpdaterParams().Path();
  if (AKind != ExtendedListUpdateKind) return "";
  std::string Path = CommandLineSwitches().GetSwitchValue("/UPDATESHAREPATH", "");
  if (Path.empty() && !AutomaticMode()) Path = TUpdateEngine::LookupPath(UpdaterParams().ExPathes(), false);
  return Path;
}

// Prepare, then the update itself with Finish on every way out.
void DriveEngine(IUpdateEngine& AEngine) {
  AEngine.Prepare();
  try {
    std::vector<std::string> Names = AEngine.GetResNames();
    RemoveResName(Names, "UPDATER");  // the updater never replaces itself
    AEngine.UpdateFiles(Names);
  } catch (...) {
    AEngine.Finish();
    throw;
  }
  AEngine.Finish();
}

// The lock of the client folder, waited for as the settings allow; null (logged,
// and shown in a run by hand) when another run kept it.
std::unique_ptr<TClientFolderGuard> HoldClientFolder(const std::string& AFolder, bool AInteractive) {
  std::unique_ptr<TClientFolderGuard> Guard = TClientFolderGuard::Acquire(AFolder, 0);
  if (Guard) return Guard;
  WriteLog("Папка клиента занята другим запуском программы обновления, ожидание: " + AFolder);
  Guard = TClientFolderGuard::Acquire(AFolder, FileLockWaitMs());
  if (Guard) return Guard;
  std::string Text = "Папка клиента занята другим запуском программы обновления: " + AFolder;
  WriteLog(Text);
  if (AInteractive) AppMessageBoxLoggedAlready(Text, MB_ICONWARNING);
  return nullptr;
}

// The update itself; false when another run holds the client folder (that run
// starts the client again).
bool UpdateOnce(bool AInteractive) {
  WriteLog("Controller stopping...");
  WaitForRootProcess();
  RunSafePoint();
  std::string Folder = TUpdateEngine::GetExePath();
  std::unique_ptr<TClientFolderGuard> Guard = HoldClientFolder(Folder, AInteractive);
  if (!Guard) return false;
  RecoverClientFolder(Folder);
  int Kind = UpdaterParams().UpdateKind();
  std::string Path = SourcePath(Kind);
  WriteLog("Update kind: " + std::to_string(Kind));
  std::shared_ptr<IUpdateEngine> Engine;
  if (Path.empty())
    Engine = std::make_shared<TUpdateFromServer>();
  else
    Engine = std::make_shared<TUpdateFromShare>(Path, Kind == ExtendedListUpdateKind);
  DriveEngine(*Engine);
  if (AInteractive) AppMessageBox("Процесс обновления завершен", MB_ICONINFORMATION);
  return true;
}

// A failed run: one line in the log, the same text in an error box.
void ReportFailure(const std::string& AErrorText) {
  const std::string Head = "Ошибка в процессе обновления. ";
  WriteLog(Head + "Текст ошибки: " + AErrorText);
  AppMessageBoxLoggedAlready(Head + "\n\rТекст ошибки: " + AErrorText, MB_ICONERROR);
}

// Waits for the client instance to end, at most about ten seconds; a check that
// fails counts as a client that has ended.
void WaitForClientInstance() {
  for (int Check = 0; Check < RestartChecks; ++Check) {
    Application().ProcessMessages();
    try {
      if (!IsClientRunning(false)) return;
    } catch (const std::exception&) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    for (int Pass = 0; Pass < MessagePasses; ++Pass) Application().ProcessMessages();
  }
}

// A run started by the client ends like a failed one when the display goes away
// under it, although the process ends there: the changes are rolled back, the
// reason is logged and the client is started again (the windows are gone, so
// nothing is shown).
class TDisplayLossScope {
 public:
  explicit TDisplayLossScope(bool AAutomatic) {
    if (AAutomatic) SetDisplayLostHandler(EndRun);
  }
  ~TDisplayLossScope() { SetDisplayLostHandler(nullptr); }
  TDisplayLossScope(const TDisplayLossScope&) = delete;
  TDisplayLossScope& operator=(const TDisplayLossScope&) = delete;

 private:
  static void EndRun(const std::string& AReason) {
    WriteLog("Ошибка в процессе обновления. Текст ошибки: соединение с экраном потеряно: " + AReason);
    // Events (and so this call) come between steps: of the staging, or of a
    // commit's retries of a file in use; the changes so far are undone there as
    // after any failure.
    if (TUpdaterTransaction::Instance()) TUpdaterTransaction::GlobalRollbackChanges();
    RestartClient();
  }
};

}  // namespace

bool RunUpdate(bool AInteractive) {
  bool Automatic = AutomaticMode();
  TDisplayLossScope DisplayLoss(Automatic);
  try {
    bool Updated = UpdateOnce(AInteractive);
    if (Updated && Automatic) RestartClient();
    return Updated;
  } catch (const ERunStopped& E) {
    WriteLog(E.Message());
    if (!Automatic) throw;
  } catch (const EAbort&) {
    // The silent abort: whatever ended the run has told the user already.
    WriteLog("Update aborted: a server error was handled or a question declined.");
    if (!Automatic) throw;
  } catch (const Exception& E) {
    ReportFailure(GetErrorText(E));
    if (!Automatic) throw;
  } catch (const std::exception& E) {
    if (!Automatic) throw;
    ReportFailure(GetErrorText(E));
  } catch (...) {
    if (!Automatic) throw;
    ReportFailure("неизвестная ошибка");
  }
  RestartClient();
  return false;
}

void RestartClientAfterFailure() {
  WriteLog("Controller stopping...");
  try {
    WaitForRootProcess();
  } catch (const std::exception& E) {
    LogException(E);
  }
  RestartClient();
}

void WaitForRootProcess() {
  int ProcessId = StrToInt(CommandLineSwitches().GetSwitchValue("/ROOTPROCESS", "0"));
  if (ProcessId == 0) return;
  std::unique_ptr<TProcessHandle> Process = TProcessHandle::Open(ProcessId);
  if (!Process) return;  // ended already, or not ours to wait for
  WaitForProcessEnd(*Process, WaitPassMs);
}

void WaitForProcessEnd(TProcessHandle& AProcess, int APassMs) {
  TProgForm Form;
  Form.SetCaption("Обновление файлов программы");
  Form.SetStatusText("Ожидание завершения клиента");
  Form.Show();
  TProcessWait Result;
  do {
    Result = AProcess.Wait(APassMs);
    Form.SetStatus("Ожидание завершения клиента");
    RunSafePoint();
  } while (Result == TProcessWait::TimedOut && Form.Position() < 100);
  if (Result != TProcessWait::Ended) throw Exception("Не дождались завершения родительского процесса");
}

void RestartClient() {
  try {
    WaitForClientInstance();
    CommandLineSwitches().RemoveSwitchEntries("/UPDATEMODE");
    std::string Parameters = CommandLineSwitches().GetSwitchesText() + " /AFTERUPDATE";
    // Like the shell's open: the client's own start reports its failures. One that
    // cannot be started at all (the session is gone) is logged.
    std::string Client = JoinNativePath(TUpdateEngine::GetExePath(), ClientExeName);
    if (!ShellOpen(Client, Parameters))
      WriteLog("Не удалось запустить программу клиента " + Client + ": " + SysErrorMessage(GetLastOSError()));
  } catch (const std::exception& E) {
    LogException(E);  // called on every way out: it must not add one of its own
  }
}

bool RemoveResName(std::vector<std::string>& ANames, const std::string& AName) {
  auto Found = std::find(ANames.begin(), ANames.end(), AName);
  if (Found == ANames.end()) return false;
  ANames.erase(Found);
  return true;
}
