// The ORB of the process, made once by the first ORB provider that initialises it
// and kept until the process ends (omniORB keeps pointers into this library, which
// is therefore never unloaded). Its options come only from the caller: the
// configuration file is pointed at nothing, and an "ORB..." environment variable
// that omniORB would read makes the start fail. Holds the time-outs in force and
// whether the services are to bind over SSL. Thread-safe.
#pragma once

#include <omniORB4/CORBA.h>

#include <cstdint>
#include <string>

struct TOrbOptions {
  uint32_t ConnectTimeoutMs = 15000;  // 0: none
  uint32_t CallTimeoutMs = 60000;     // 0: none
};

// Starts the process's ORB with the options, or, when it runs already, puts the
// time-outs in force for the calls that follow. Raises ECallFailure.
void StartProcessOrb(const TOrbOptions& AOptions);
// Whether the ORB runs.
bool ProcessOrbStarted();
// The ORB (not duplicated); raises ECallFailure when it was not started.
CORBA::ORB_ptr ProcessOrb();
// The connect time-out in force, in milliseconds (0: none).
uint32_t ConnectTimeoutInForce();

// Whether the services that bind from now on must use SSL: set by the SSL settings
// of an ORB provider, cleared when an ORB provider initialises.
void SetSslRequested(bool ARequested);
bool SslRequested();

// The omniORB version, e.g. "omniORB 4.2.5".
std::string OrbVersionText();
