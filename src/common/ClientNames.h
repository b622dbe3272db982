// The process-wide names of the client environment: fixed at module set-up, then
// completed once by the start-up from the command line and the client's version.
// Written on the GUI thread during the start-up only; read anywhere afterwards.
#pragma once

#include <string>

// The application's key name: the folder of its logs, the base of its registry root.
inline constexpr const char* AppKeyName = "ClientUpdater";
// The client program's file name in the program folder.
inline constexpr const char* ClientExeName = "MainController.exe";

// The connection settings file: the bare name until the start-up makes it a full path.
extern std::string ConnectionIniPath;
// The registry key of the settings below HKEY_CURRENT_USER, ending with a backslash.
extern std::string RegistryRoot;
// The client instance prefix (switch /PREFIX) and the registry name.
extern std::string ClientPrefix;
extern std::string RegName;
// The client instance prefix as the run log uses it: names the log file when set.
extern std::string LogSuffix;
// The name of the client instance mutex.
extern std::string ClientMutexName;
