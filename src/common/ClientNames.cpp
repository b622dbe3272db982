/*
 * Gives the shared names their start values; four of them begin empty.
 */
#include "ClientNames.h"

std::string ConnectionIniPath = "Nerim2Clnt.ini";
std::string RegistryRoot = "\\Software\\Orvel\\ClientUpdater\\";
std::string ClientPrefix;
std::string RegName;
std::string LogSuffix;
std::string ClientMutexName;
