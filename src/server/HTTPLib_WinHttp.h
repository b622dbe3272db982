// The "WINHTTP" HTTP back-end (over libcurl on Linux, over WinHTTP on Windows): a new
// connection for every request, so requests share nothing and may overlap freely.
// Every request keeps to the back-end's limits (time-outs, answer size). Error
// statuses come back in the response; redirects are not followed. Transfer failures
// raise EOleSysError with the WinHTTP error code of the failure. SameError: kind 901
// for a server that cannot be connected to (fxWinHttpCannotConnect) and for a
// time-out (fxWinHttpTimeout).
#pragma once

#include "server/HTTPClient.h"

// WinHTTP error codes as HRESULTs (HRESULT_FROM_WIN32 of ERROR_WINHTTP_...).
constexpr int fxWinHttpCannotConnect = static_cast<int>(0x80072EFDu);          // 12029
constexpr int fxWinHttpConnectionError = static_cast<int>(0x80072EFEu);        // 12030
constexpr int fxWinHttpTimeout = static_cast<int>(0x80072EE2u);                // 12002
constexpr int fxWinHttpInternalError = static_cast<int>(0x80072EE4u);          // 12004
constexpr int fxWinHttpInvalidURL = static_cast<int>(0x80072EE5u);             // 12005
constexpr int fxWinHttpUnrecognizedScheme = static_cast<int>(0x80072EE6u);     // 12006
constexpr int fxWinHttpNameNotResolved = static_cast<int>(0x80072EE7u);        // 12007
constexpr int fxWinHttpInvalidServerResponse = static_cast<int>(0x80072F78u);  // 12152
constexpr int fxWinHttpSecureFailure = static_cast<int>(0x80072F8Fu);          // 12175
constexpr int fxEInvalidArg = static_cast<int>(0x80070057u);
constexpr int fxEOutOfMemory = static_cast<int>(0x8007000Eu);

// The back-end with the default limits, or with the given ones.
IfxHttpLibPtr CreateWinHttpLib();
IfxHttpLibPtr CreateWinHttpLib(const TfxHttpLimits& ALimits);
