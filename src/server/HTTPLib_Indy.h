// The "INDY" HTTP back-end over libcurl: a pool of reusable connections (each a libcurl
// handle that keeps its server connection and its own cookies), chosen under the pool's
// lock, so that requests from several threads may overlap. Every request keeps to the
// back-end's limits (time-outs, answer size). Error statuses (4xx, 5xx) are raised as
// EfxHttpProtocolError; redirects come back as responses. The back-end owns its
// connections and frees them when it goes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SysExceptions.h"
#include "server/HTTPClient.h"

class TCurlEasy;
struct TCurlReceived;

// A transfer that failed below HTTP (a time-out among them): the libcurl result code
// and the system's error number of the socket call that failed (0 when none did).
class EfxHttpSocketError : public Exception {
 public:
  EfxHttpSocketError(int ACurlCode, int ALastError, std::string AMessage)
      : Exception(std::move(AMessage)), FCurlCode(ACurlCode), FLastError(ALastError) {}
  const char* ClassName() const override { return "EfxHttpSocketError"; }
  int CurlCode() const { return FCurlCode; }
  int LastError() const { return FLastError; }

 private:
  int FCurlCode;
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

// One pooled connection. Busy (RequestState) from the moment the pool chooses it until
// its request ends; only then may another thread use it.
class TfxIndyConnection {
 public:
  explicit TfxIndyConnection(const TfxHttpLimits& ALimits);
  ~TfxIndyConnection();

  bool RequestState() const { return FRequestState.load(std::memory_order_acquire); }
  void MarkBusy() { FRequestState.store(true, std::memory_order_release); }
  // One request; on any failure the connection is closed (the next request opens a
  // new one) and the failure raised again.
  void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse);

 private:
  void Perform(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse);
  void SetupProxy(const TfxHttpRequestParams& AParams);
  void SetupHeaders(const TfxHttpRequestParams& AParams);
  void SetupCookies(const TfxHttpRequestParams& AParams);
  void SetupMethod(const TfxHttpRequestParams& AParams);
  IfxHttpResponsePtr MakeResponse(TCurlReceived& AReceived);
  std::string CookiesText();

  TfxHttpLimits FLimits;
  std::unique_ptr<TCurlEasy> FHttp;  // null after a disconnect, until the next request
  std::atomic<bool> FRequestState{false};
};

class TfxIndyHttpLib : public IfxHttpLib {
 public:
  explicit TfxIndyHttpLib(const TfxHttpLimits& ALimits = TfxHttpLimits());
  ~TfxIndyHttpLib() override;

  void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) override;
  // Kind 901 for a connection refused, reset or aborted, a host or network that
  // cannot be reached, and a time-out.
  bool SameError(const std::exception& E, int AErrCode) override;

 private:
  // The last free connection of the pool, or a new one at its end; marked busy.
  TfxIndyConnection& Acquire();

  TfxHttpLimits FLimits;
  std::mutex FLock;
  std::vector<std::unique_ptr<TfxIndyConnection>> FConnections;  // guarded by FLock
};

// The back-end with the default limits, or with the given ones.
IfxHttpLibPtr CreateIndyHttpLib();
IfxHttpLibPtr CreateIndyHttpLib(const TfxHttpLimits& ALimits);
