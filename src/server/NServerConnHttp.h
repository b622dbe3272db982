// TfxHTTPConnection, the transport that talks to the application server over HTTP:
// every operation is one POST to the configured URL (a form, or a raw and possibly
// packed body for a job), and the answer is the response body, unpacked up to a
// limit. The time-outs and size limits come from section "HTTP" of the settings. Owned by the
// session (TNServer) through INServerConnectionPtr; after construction any thread may send, also
// several requests at once (each request gets its own request object).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "server/HTTPClient.h"
#include "server/NServerIntf.h"

class TMemIniFile;

// The message of a server that cannot be reached; the caught failure's message
// follows after two carriage returns.
inline constexpr const char* NoServerConnectionText = "Нет соединения с сервером приложений.";

// The keys of section "HTTP" for the limits of every request: whole seconds and
// whole mebibytes; a missing, empty, zero or unreadable value gives the default.
inline constexpr const char* ConnectTimeoutKey = "ConnectTimeout";
inline constexpr const char* ReceiveTimeoutKey = "ReceiveTimeout";
inline constexpr const char* MaxResponseSizeKey = "MaxResponseSizeMB";
inline constexpr const char* MaxUnpackedSizeKey = "MaxUnpackedSizeMB";
// The largest unpacked answer by default: the updater's own are far smaller (a
// catalogue of 10,000 files is under 1 MB).
inline constexpr size_t DefaultMaxUnpackedSize = 32 * 1024 * 1024;

class TfxHTTPConnection : public INServerConnection {
 public:
  // Reads section "HTTP" of the ini object (the connection settings without one),
  // creates the back-end and the request object and applies the proxy settings.
  explicit TfxHTTPConnection(const TMemIniFile* AIniFile);

  std::string GetConnectionMode() override { return "HTTP"; }
  void Connect(const std::string&, bool) override {}
  void Disconnect() override { FSessionID = 0; }
  void SetSessionID(int64_t ASessionID) override { FSessionID = ASessionID; }
  void BeforeClose() override {}
  void ProcessJob(const std::string& ATask, bool ACompress, std::string& AResult) override;
  int StartJob(const std::string& ATask) override;
  bool CancelJob(int AJobID) override;
  void GetJobStatus(int AJobID, Variant& AData) override;
  void FetchJob(int AJobID, std::string& AResult) override;
  void GetMetadata(const std::string& AProviderName, Variant& AData) override;

  // The configured request object: its proxy settings are those of every request.
  const IfxHttpRequestPtr& HTTP() const { return FHTTP; }
  const std::string& URL() const { return FURL; }
  const TfxHttpLimits& Limits() const { return FLimits; }
  size_t MaxUnpackedSize() const { return FMaxUnpackedSize; }
  int64_t SessionID() const { return FSessionID; }

 private:
  void SetupProxy(const std::string& AEnable, const std::string& AServer, const std::string& APort,
                  const std::string& AAuthentication, const std::string& AUser,
                  const std::string& APassword);
  // A request object over the shared back-end with the configured proxy settings and
  // its own, empty header list.
  IfxHttpRequestPtr NewRequest() const;
  // The two kinds of request; each gives the answer as text (the bytes are UTF-8
  // already, so decoding takes them as they are).
  std::string PostForm(const std::string& AMethod, const TfxHttpParams& AParams);
  std::string PostData(const std::string& AMethod, const std::string& AData);
  // Sends the request, checks the status and reads the packed or plain answer.
  std::string Send(IfxHttpRequest& ARequest, const std::string& ABody, bool ARaw);
  // Raises for an answer that is no success: a redirect loop says so, anything
  // else gives the status text.
  [[noreturn]] void RaiseStatus(IfxHttpResponse& AResponse);
  // The answer's payload, unpacked when packed; ENError when it unpacks to more than
  // FMaxUnpackedSize.
  std::string Payload(IfxHttpResponse& AResponse);
  // Raises ENError E_ABORT when the failure means the server cannot be reached.
  void CheckConnectionError(const std::exception& E);

  TfxHttpLimits FLimits;
  size_t FMaxUnpackedSize;
  IfxHttpLibPtr FLib;
  IfxHttpRequestPtr FHTTP;
  std::string FURL;
  std::atomic<int64_t> FSessionID{0};
};

// Registers the factory of TfxHTTPConnection for the server mode "HTTP". Called by
// the start-up on the main thread before any session is initialised.
void RegisterHttpTransport();
