#include "ClientEnvironment.h"

#include <clocale>
#include <memory>

#include "app/ClientLibraries.h"
#include "app/CommandLine.h"
#include "common/ClientNames.h"
#include "common/KsFileUtils.h"
#include "common/NSysUtils.h"
#include "common/RunLog.h"
#include "platform/ActivationChannel.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SessionEnd.h"
#include "platform/WindowGhosting.h"
#include "settings/Updater_Params.h"
#include "ui/Application.h"
#include "update/RunStop.h"

namespace {

// The registry root before the client's version and registry name are added.
const std::string RegistryBase = "\\Software\\Orvel\\ClientUpdater\\";
const char* UpdaterMutexPrefix = "Orvel Soft Mutex: ";

// Process-wide objects of the environment, alive until FreeClientEnvironment.
std::function<void()> ShutdownCallback;
std::unique_ptr<TNamedMutex> ClientMutex;
std::unique_ptr<TActivationChannel> ActivationChannel;
std::unique_ptr<TSessionEndWatch> SessionEndWatch;

// The end of the session: received, and "successfully quitted" written.
bool SessionEnded = false;
bool QuitLogged = false;
// Automatic runs in progress (TAutomaticRunScope).
int AutomaticRuns = 0;

std::string ProgramFolder() { return ExtractFileDir(GetModuleFileName()); }

// The names that the run log and the client instance mutex need come first: the
// steps after them may fail, and their failure is logged to the client's log.
void SetupNames() {
  ClientPrefix = CommandLineSwitches().GetSwitchValue("/PREFIX", "");
  RegName = JoinName(ClientPrefix, CommandLineSwitches().GetSwitchValue("/REGNAME", ""));
  LogSuffix = ClientPrefix;
}

// A damaged store of the user's settings would fail this run and every later one:
// it is kept aside for inspection and the settings start again from the defaults.
void RepairSettingsStore() {
  std::string Path = RegistryDatabasePath(TRegHive::CurrentUser);
  std::string Aside = SetAsideDamagedDatabase(TRegHive::CurrentUser, Path);
  if (!Aside.empty())
    WriteLog("Хранилище настроек повреждено и сохранено как " + Aside + "; создано новое " + Path +
             ", настройки взяты по умолчанию.");
}

void SetupRegistryRoot(const std::string& AClientExePath) {
  TClientVersion Version = ReadClientVersion(ToNativePath(NormalizePath(AClientExePath)));
  RegistryRoot = MakeRegistryRoot(Version, RegName);
  if (Version.Known) CarryOverSettings(Version, RegName, RegistryRoot);
}

void LogQuit() {
  if (QuitLogged) return;
  QuitLogged = true;
  TFileVersionInfo Info;
  WriteLog(std::string(AppKeyName) + " Client " + Info.GetExeVerStr(true) + " successfully quitted.");
}

void SetupClientMutexName() {
  std::string Name = std::string(AppKeyName) + "_" + ClientPrefix;
  for (char& C : Name)
    if (C == '\\') C = '_';
  ClientMutexName = UpdaterMutexPrefix + Name;
}

// A set-up that runs again replaces what the last one hooked.
void HookApplication() {
  IApplication& App = Application();
  ActivationChannel.reset();
  SessionEndWatch.reset();
  try {
    ActivationChannel = std::make_unique<TActivationChannel>(ClientMutexName, App.EventLoop(),
                                                             [] { Application().Activate(); });
  } catch (const std::exception&) {
    // Without the channel the window is simply not raised by other instances (the
    // client may listen under the same name); the updater works on, as it does when
    // the system refuses its window hook.
  }
  SessionEndWatch = std::make_unique<TSessionEndWatch>(App.EventLoop(), HandleSessionEnd);
}

// Dates, times and numbers are formatted by the program itself with fixed
// separators; the C locale keeps the library's own conversions from following the
// user's regional settings.
void FixProgramFormats() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace

TClientVersion ReadClientVersion(const std::string& AClientExePath) {
  TFileVersionInfo Info;
  Info.Init(AClientExePath);
  VS_FIXEDFILEINFO Fixed{};
  if (!Info.GetFixedInfo(Fixed)) return {};
  return {true, static_cast<int>(Fixed.dwFileVersionMS >> 16), static_cast<int>(Fixed.dwFileVersionMS & 0xFFFF)};
}

std::string MakeRegistryRoot(const TClientVersion& AVersion, const std::string& ARegName, int AMinorBack) {
  // Without a version the settings live right below the base, in a key of the
  // registry name when there is one.
  if (!AVersion.Known) return ARegName.empty() ? RegistryBase : RegistryBase + ARegName + "\\";
  std::string Version = std::to_string(AVersion.Major) + "." + std::to_string(AVersion.Minor - AMinorBack);
  return JoinName(RegistryBase + Version, ARegName) + "\\";
}

void CarryOverSettings(const TClientVersion& AVersion, const std::string& ARegName, const std::string& ARoot) {
  TRegistryStore Store(TRegHive::CurrentUser);
  if (!AVersion.Known || AVersion.Minor <= 0 || Store.KeyExists(ARoot)) return;
  std::string Candidate = MakeRegistryRoot(AVersion, ARegName, 1);
  if (!Store.KeyExists(Candidate) && AVersion.Minor > 1) Candidate = MakeRegistryRoot(AVersion, ARegName, 2);
  if (Store.KeyExists(Candidate)) Store.CopyKey(Candidate, ARoot);
}

void SetupClientEnvironment(const std::string& AClientExePath, std::function<void()> AShutdownCallback) {
  ShutdownCallback = std::move(AShutdownCallback);
  std::string Folder = ProgramFolder();
  ConnectionIniPath = CommandLineSwitches().GetSwitchValue("/INI", Folder + PathDelim + "Nerim2Clnt.ini");
  SetupNames();
  SetupClientMutexName();
  if (LowerCase(ExtractFileName(GetModuleFileName())) != "updater.exe") RegisterClientLibraries(Folder);
  RepairSettingsStore();
  SetupRegistryRoot(AClientExePath);
  HookApplication();
  TUpdaterParams::Init();
  DisableWindowGhosting();
  FixProgramFormats();
}

void FreeClientEnvironment() {
  SessionEndWatch.reset();
  ActivationChannel.reset();
  ClientMutex.reset();
  ClientMutexName.clear();
}

bool IsClientRunning(bool ATake) {
  if (CommandLineSwitches().HasSwitch("/INSTANCE")) return false;
  if (TNamedMutex::IsHeld(ClientMutexName)) return true;
  if (!ATake) return false;
  bool Existed = false;
  std::unique_ptr<TNamedMutex> Mutex = TNamedMutex::Create(ClientMutexName, Existed);
  if (!Mutex) return true;
  ClientMutex = std::move(Mutex);
  return false;
}

void HandleSessionEnd() {
  WriteLog("System shutdown signal received.");
  SessionEnded = true;
  RequestRunStop();
  if (ShutdownCallback) ShutdownCallback();
  if (AutomaticRuns == 0) LogQuit();
  Application().Terminate();
}

TAutomaticRunScope::TAutomaticRunScope() { ++AutomaticRuns; }

TAutomaticRunScope::~TAutomaticRunScope() {
  if (--AutomaticRuns == 0 && SessionEnded) LogQuit();
}
