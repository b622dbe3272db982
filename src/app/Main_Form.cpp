#include "Main_Form.h"

#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/ClientEnvironment.h"
#include "app/CommandLine.h"
#include "app/RunUpdate.h"
#include "app/SettingsConsole.h"
#include "common/ClientNames.h"
#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/Modules.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"
#include "server/NServerMain.h"
#include "settings/ClientIniParams.h"
#include "ui/Application.h"
#include "ui/Prog_Form.h"
#include "ui/UserInteraction.h"
#include "update/ServerParams.h"

namespace {

const char* UpdaterMutexName = "Orvel Soft Mutex: updater";
const char* ApplicationTitleText = "Обновление клиентской части";
const char* ServerLibraryName = "servintf.dll";

// Runs a release step on every way out of a scope, once armed.
class TScopeRelease {
 public:
  explicit TScopeRelease(std::function<void()> AStep) : FStep(std::move(AStep)) {}
  ~TScopeRelease() { FStep(); }
  TScopeRelease(const TScopeRelease&) = delete;
  TScopeRelease& operator=(const TScopeRelease&) = delete;

 private:
  std::function<void()> FStep;
};

// Copies the server library to the private temporary folder, so that the one in the
// client folder is never loaded and stays replaceable. Gives the copy's path, or ""
// when the program folder has no library.
std::string CopyServerLibrary(const std::string& AProgramFolder) {
  std::string Library = AProgramFolder + PathDelim + ServerLibraryName;
  if (!FileSystem().FileExists(Library)) return "";
  std::string Copy = GetPrivateTempFolder() + PathDelim + ServerLibraryName + ".!!!";
  FileSystem().CopyFile(Library, Copy, false);  // an old copy serves when this fails
  return Copy;
}

void ReleaseServerLibrary(const std::string& ACopyPath) {
  if (ACopyPath.empty()) return;
  // Failures of the release are of no consequence to the run: nothing is reported.
  UnloadModuleOnce(ACopyPath);
  FileSystem().DeleteFile(ACopyPath);
}

[[noreturn]] void RefuseSettingsFile(const std::string& AText) { throw ENError(AText, -1); }

// The settings file must be there, and is read here once: a folder, a pipe, a device
// or a file too large to be one is refused at once, with its name, before anything
// could wait on it or read it without end.
void CheckSettingsFile() {
  if (!FileSystem().FileExists(ConnectionIniPath) &&
      !FileSystem().DirectoryExists(ConnectionIniPath))
    RefuseSettingsFile("Не найден файл параметров \"" + ConnectionIniPath + "\"");
  try {
    ConnectionSettings();
  } catch (const EFOpenError& E) {
    RefuseSettingsFile(E.Message());
  }
}

// Opens the anonymous session and fetches the parameters; false (after telling the
// user) when the server cannot be reached.
bool Connect() {
  try {
    DefaultServer().OpenNoBody();
    LoadParamsFromServer();
    return true;
  } catch (const Exception& E) {
    // The user message of the error: the raw server response that an ENError keeps as
    // its exception message is no text for a person. The run log keeps the failure
    // too, on one line, since nobody may see the box of an automatic run.
    const std::string Head = "Не удалось подключиться к серверу приложения.";
    WriteLog(Head + " " + GetErrorText(E));
    AppMessageBox(Head + "\r\r" + GetErrorText(E), MB_ICONERROR);
    return false;
  }
}

// The settings window; without a display its content is printed instead.
int ShowSettings() {
  PrintSettings(std::cout);
  return ExitSettingsShown;
}

// From the mode decision to the end of the message loop. A failed connection forces
// the settings window, also when started by the client; without a display, where no
// window can be shown, the client is started again at once instead.
int RunMode(bool AAutomatic, bool AConnected) {
  int ExitCode;
  if (AAutomatic && AConnected) {
    ExitCode = RunUpdate(false) ? ExitSucceeded : ExitFailed;
  } else if (AAutomatic && !UserInteraction().HasDisplay()) {
    RestartClientAfterFailure();
    ExitCode = ExitFailed;
  } else {
    ExitCode = ShowSettings();
  }
  Application().Run();
  return ExitCode;
}

// The steps after the single-instance check, up to the closing of the session.
int StartUp(bool AAutomatic) {
  std::string ProgramFolder = ExtractFileDir(GetModuleFileName());
  SetupClientEnvironment(ProgramFolder + PathDelim + ClientExeName);
  WriteLog("Updater is starting..");
  std::string LibraryCopy = CopyServerLibrary(ProgramFolder);
  TScopeRelease LibraryRelease([&] { ReleaseServerLibrary(LibraryCopy); });
  CheckSettingsFile();
  DefaultServer().Init();
  TScopeRelease SessionClose([] {
    WriteLog("Connection closing...");
    DefaultServer().Done();
    WriteLog("Connection close: ok");
  });
  bool Connected = Connect();
  ShowUpdateProgress = true;
  int ExitCode = RunMode(AAutomatic, Connected);
  WriteLog("Updater finished");
  return ExitCode;
}

// The log folder comes first, but its failure is reported only once this process
// is known to be the one updater: the error is kept until then.
std::exception_ptr PrepareLogFolder() {
  try {
    InitLogFolder();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

// Logs the error that is being handled, which ends the start-up, and gives its text
// for the user.
std::string LogStartupError() {
  try {
    throw;
  } catch (const std::exception& E) {
    LogException(E);
    return GetErrorText(E);
  } catch (...) {
    WriteLog("Unknown exception");
    return "неизвестная ошибка";
  }
}

}  // namespace

int TMainForm::Start() {
  bool Automatic = CommandLineSwitches().HasSwitch("/UPDATEMODE");
  std::exception_ptr LogFolderError = PrepareLogFolder();
  bool AlreadyRunning = false;
  std::unique_ptr<TNamedMutex> UpdaterMutex = TNamedMutex::Create(UpdaterMutexName, AlreadyRunning);
  if (!UpdaterMutex) return ExitSucceeded;  // another updater runs: end silently
  SetApplicationTitle(ApplicationTitleText);
  TScopeRelease EnvironmentRelease(FreeClientEnvironment);
  // An end of the session stops the automatic run instead of ending the process.
  std::unique_ptr<TAutomaticRunScope> RunScope = Automatic ? std::make_unique<TAutomaticRunScope>() : nullptr;
  try {
    if (LogFolderError) std::rethrow_exception(LogFolderError);
    return StartUp(Automatic);
  } catch (...) {
    std::string Text = LogStartupError();
    if (!Automatic) throw;  // the caller reports it and ends with a failure code
    AppMessageBox(Text, MB_ICONERROR);
    RestartClientAfterFailure();
    return ExitFailed;
  }
}
