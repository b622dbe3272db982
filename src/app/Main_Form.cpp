#include "Main_Form.h"

#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/ClientEnvironment.h"
#include "app/CommandLine.h"
#include "app/RunUpdate.h"
#include "app/ServerConnect.h"
#include "app/SettingsConsole.h"
#include "app/SettingsWindowRun.h"
#include "common/ClientNames.h"
#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/Modules.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"
#include "server/KsComObj.h"
#include "server/NServerMain.h"
#include "settings/ClientIniParams.h"
#include "ui/Application.h"
#include "ui/Prog_Form.h"
#include "ui/UserInteraction.h"

namespace {

const char* UpdaterMutexName = "Orvel Soft Mutex: updater";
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

// Registers the classes of the library copy, so that the CORBA transport creates its
// objects from the copy. A copy whose classes cannot be registered ends the start-up
// with the loader's error (the copy is released on the way out).
void RegisterServerLibrary(const std::string& ACopyPath) {
  if (!ACopyPath.empty()) RegisterLibraryClasses(ACopyPath);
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

// From the mode decision to the end of the message loop. A failed connection forces
// the settings window, also when started by the client; without a display, where no
// window can be shown, the client is started again at once instead, and a run by
// hand prints the settings.
int RunMode(bool AAutomatic, bool AConnected) {
  if (AAutomatic && AConnected) {
    int ExitCode = RunUpdate(false) ? ExitSucceeded : ExitFailed;
    Application().Run();
    return ExitCode;
  }
  TSettingsWindowRun Settings(AAutomatic);
  if (Settings.Show()) {
    Application().Run();
    return Settings.ExitCode();
  }
  if (AAutomatic) {
    RestartClientAfterFailure();
    return ExitFailed;
  }
  PrintSettings(std::cout);
  return ExitSettingsShown;
}

// The steps after the single-instance check, up to the closing of the session.
int StartUp(bool AAutomatic) {
  std::string ProgramFolder = ExtractFileDir(GetModuleFileName());
  SetupClientEnvironment(ProgramFolder + PathDelim + ClientExeName);
  WriteLog("Updater is starting..");
  std::string LibraryCopy = CopyServerLibrary(ProgramFolder);
  TScopeRelease LibraryRelease([&] { ReleaseServerLibrary(LibraryCopy); });
  RegisterServerLibrary(LibraryCopy);
  CheckSettingsFile();
  DefaultServer().Init();
  TScopeRelease SessionClose([] {
    WriteLog("Connection closing...");
    DefaultServer().Done();
    WriteLog("Connection close: ok");
  });
  bool Connected = ConnectToServer("Не удалось подключиться к серверу приложения.");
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

const char* const ApplicationTitleText = "Обновление клиентской части";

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
    AppMessageBoxLoggedAlready(Text, MB_ICONERROR);
    RestartClientAfterFailure();
    return ExitFailed;
  }
}
