// The process environment of the updater: the names derived from the command line
// (connection settings file, client prefix, registry name, registry root with its
// carry-over from earlier client versions), the client instance mutex, the
// activation message and the end of the session. Runs once, on the GUI thread, as a
// step of the start-up.
#pragma once

#include <functional>
#include <string>

// The client program's version as the registry root uses it.
struct TClientVersion {
  bool Known = false;
  int Major = 0;
  int Minor = 0;
};

// Sets up the environment in order: the connection settings file, the names (client
// prefix, registry name, log suffix) and the client instance mutex name, the
// client's libraries (only under another program name than updater.exe), the store
// of the user's settings (a damaged one is set aside, logged, and made anew), the
// registry root, the activation and end-of-session handling, the updater's
// parameters. AClientExePath is the client program in the program folder. Running it
// again replaces the hooks of the last set-up.
void SetupClientEnvironment(const std::string& AClientExePath, std::function<void()> AShutdownCallback = nullptr);

// Undoes the set-up at exit: the end-of-session watch ends, the activation channel
// closes and the client instance mutex, when this process took it, is released.
void FreeClientEnvironment();

// Whether another holder has the client instance mutex; with ATake this process
// takes it when it is free (and keeps it until exit). Always false with /INSTANCE.
bool IsClientRunning(bool ATake);

// The version of the client program file (the fixed file version's major and minor).
TClientVersion ReadClientVersion(const std::string& AClientExePath);
// The registry root for a client version and registry name; AMinorBack counts
// minor versions back from the client's (the carry-over candidates).
std::string MakeRegistryRoot(const TClientVersion& AVersion, const std::string& ARegName, int AMinorBack = 0);
// Copies the settings of the previous one or two minor versions to ARoot when ARoot
// does not exist yet in HKEY_CURRENT_USER.
void CarryOverSettings(const TClientVersion& AVersion, const std::string& ARegName, const std::string& ARoot);

// The end of the session: logs "System shutdown signal received.", asks a running
// update to stop at its next safe point (RequestRunStop), calls the shutdown
// callback, logs "<AppKeyName> Client <version> successfully quitted." (at once, or
// when the automatic run ends) and ends the message loop.
void HandleSessionEnd();

// An automatic run for the life of the scope: an end of the session in the meantime
// stops the run at its next safe point, and the line "... successfully quitted." is
// written when the last scope ends, after the run has rolled back and started the
// client again.
class TAutomaticRunScope {
 public:
  TAutomaticRunScope();
  ~TAutomaticRunScope();
  TAutomaticRunScope(const TAutomaticRunScope&) = delete;
  TAutomaticRunScope& operator=(const TAutomaticRunScope&) = delete;
};
