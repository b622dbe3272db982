#include "OrbRuntime.h"

#include <omniORB4/omniORB.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "ErrorText.h"

#ifdef _WIN32
#include <cstdlib>
// The C runtime's environment of the process.
#define UPDATER_ENVIRONMENT _environ
// No configuration file: the null device.
#define UPDATER_NULL_DEVICE "NUL"
#else
extern char** environ;
#define UPDATER_ENVIRONMENT environ
#define UPDATER_NULL_DEVICE "/dev/null"
#endif

namespace {

std::mutex OrbLock;
CORBA::ORB_var Orb;  // guarded by OrbLock; set once
std::atomic<bool> OrbStarted{false};
std::atomic<uint32_t> ConnectTimeout{0};
std::atomic<bool> SslWanted{false};

// omniORB reads "ORB" followed by an option name (letters only) from the
// environment; such a variable would change the ORB behind the caller's back.
void RefuseOrbEnvironment() {
  for (char** Entry = UPDATER_ENVIRONMENT; Entry && *Entry; ++Entry) {
    const char* Name = *Entry;
    if (std::strncmp(Name, "ORB", 3) != 0) continue;
    size_t Length = std::strcspn(Name, "=");
    bool Letters = Length > 3;
    for (size_t I = 3; I < Length; ++I)
      if (!((Name[I] >= 'a' && Name[I] <= 'z') || (Name[I] >= 'A' && Name[I] <= 'Z'))) Letters = false;
    if (Letters)
      throw ECallFailure("ORB не запущен: переменная окружения " + std::string(Name, Length) +
                         " изменила бы его настройки; удалите её");
  }
}

void InitOrb(const TOrbOptions& AOptions) {
  RefuseOrbEnvironment();
  std::string Connect = std::to_string(AOptions.ConnectTimeoutMs);
  std::string Call = std::to_string(AOptions.CallTimeoutMs);
  // A corbaloc reference carries no code sets: without defaults every wide text
  // fails. Answers of a quarter gigabyte are allowed, as over HTTP.
  const char* Options[][2] = {{"defaultCharCodeSet", "UTF-8"},
                              {"defaultWCharCodeSet", "UTF-16"},
                              {"clientConnectTimeOutPeriod", Connect.c_str()},
                              {"clientCallTimeOutPeriod", Call.c_str()},
                              {"giopMaxMsgSize", "268435456"},
                              {nullptr, nullptr}};
  // Arguments of our own: the configuration file is nothing (not /etc/omniORB.cfg,
  // not the file that OMNIORB_CONFIG names, not the registry's settings on Windows).
  char Program[] = "servintf";
  char ConfigFlag[] = "-ORBconfigFile";
  char ConfigFile[] = UPDATER_NULL_DEVICE;
  char* Argv[] = {Program, ConfigFlag, ConfigFile, nullptr};
  int Argc = 3;
  // ORB_init sets SIGPIPE to ignored for the whole process (writes to a closed
  // connection then fail instead of ending the process).
  Orb = CORBA::ORB_init(Argc, Argv, "omniORB4", Options);
}

}  // namespace

void StartProcessOrb(const TOrbOptions& AOptions) {
  std::lock_guard<std::mutex> Guard(OrbLock);
  if (!OrbStarted) {
    InitOrb(AOptions);
    OrbStarted = true;
  } else {
    omniORB::setClientConnectTimeout(AOptions.ConnectTimeoutMs);
    omniORB::setClientCallTimeout(AOptions.CallTimeoutMs);
  }
  ConnectTimeout = AOptions.ConnectTimeoutMs;
}

bool ProcessOrbStarted() { return OrbStarted; }

CORBA::ORB_ptr ProcessOrb() {
  if (!OrbStarted) throw ECallFailure(E_UNEXPECTED, "ORB не инициализирован: сначала вызовите Initialize");
  std::lock_guard<std::mutex> Guard(OrbLock);
  return Orb.in();
}

uint32_t ConnectTimeoutInForce() { return ConnectTimeout; }

void SetSslRequested(bool ARequested) { SslWanted = ARequested; }
bool SslRequested() { return SslWanted; }

std::string OrbVersionText() { return std::string("omniORB ") + omniORB::versionString(); }
