// The "INDY" HTTP back-end: a pool of reusable connections (each keeps its server
// connection and its own cookies; libcurl handles on Linux, WinHTTP sessions on
// Windows), chosen under the pool's lock, so that requests from several threads may
// overlap. Every request keeps to the back-end's limits (time-outs, answer size). Error
// statuses (4xx, 5xx) are raised as EfxHttpProtocolError; redirects come back as
// responses. The back-end owns its connections and frees them when it goes.
#pragma once

#include <string>

#include "platform/SysExceptions.h"
#include "server/HTTPClient.h"

// A transfer that failed below HTTP (a time-out among them): the transport's code of
// the failure (libcurl's result on Linux, the WinHTTP error on Windows) and the
// system's error number of the socket call that failed (0 when none did or the
// transport does not tell).
class EfxHttpSocketError : public Exception {
 public:
  EfxHttpSocketError(int AFailureCode, int ALastError, std::string AMessage)
      : Exception(std::move(AMessage)), FFailureCode(AFailureCode), FLastError(ALastError) {}
  const char* ClassName() const override { return "EfxHttpSocketError"; }
  int FailureCode() const { return FFailureCode; }
  int LastError() const { return FLastError; }

 private:
  int FFailureCode;
  int FLastError;
};

// An error status (400 and above). The message is the status line
// ("HTTP/1.1 500 Internal Server Error"); ErrorMessage is the body the server sent.
class EfxHttpProtocolError : public Exception {
 public:
  EfxHttpProtocolError(int AErrorCode, std::string AMessage, std::string AErrorMessage)
      : Exception(std::move(AMessage)),
        FErrorCode(AErrorCode),
        FErrorMessage(std::move(AErrorMessage)) {}
  const char* ClassName() const override { return "EfxHttpProtocolError"; }
  int ErrorCode() const { return FErrorCode; }
  const std::string& ErrorMessage() const { return FErrorMessage; }

 private:
  int FErrorCode;
  std::string FErrorMessage;
};

// The back-end with the default limits, or with the given ones.
IfxHttpLibPtr CreateIndyHttpLib();
IfxHttpLibPtr CreateIndyHttpLib(const TfxHttpLimits& ALimits);
