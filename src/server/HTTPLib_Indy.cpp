#include "server/HTTPLib_Indy.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/NSysUtils.h"
#include "server/HTTPCurl.h"
#include "server/HTTPResponse.h"

namespace {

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

// The pool of connections.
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

// Marks the connection idle when its request ends, however it ends.
class TIdleOnExit {
 public:
  explicit TIdleOnExit(std::atomic<bool>& AState) : FState(AState) {}
  ~TIdleOnExit() { FState.store(false, std::memory_order_release); }
  TIdleOnExit(const TIdleOnExit&) = delete;
  TIdleOnExit& operator=(const TIdleOnExit&) = delete;

 private:
  std::atomic<bool>& FState;
};

bool IsUnreachableError(int ALastError) {
  for (std::errc Code :
       {std::errc::connection_aborted, std::errc::connection_reset, std::errc::connection_refused,
        std::errc::host_unreachable, std::errc::network_unreachable, std::errc::timed_out})
    if (ALastError == static_cast<int>(Code)) return true;
  return false;
}

// A cookie as libcurl's cookie file format gives it: sent to the URL's host, any path,
// without expiry.
std::string CookieLine(const std::string& AHost, const std::string& ACookie) {
  std::string Name, Value;
  SplitAtChar(ACookie, '=', Name, Value);
  return AHost + "\tFALSE\t/\tFALSE\t0\t" + Name + "\t" + Value;
}

}  // namespace

TfxIndyConnection::TfxIndyConnection(const TfxHttpLimits& ALimits) : FLimits(ALimits) {}
TfxIndyConnection::~TfxIndyConnection() = default;

void TfxIndyConnection::DoRequest(const TfxHttpRequestParams& AParams,
                                  IfxHttpResponsePtr& AResponse) {
  MarkBusy();
  TIdleOnExit Idle(FRequestState);
  try {
    Perform(AParams, AResponse);
  } catch (...) {
    // Disconnect: the handle goes with its connection.
    FHttp.reset();
    throw;
  }
}

void TfxIndyConnection::Perform(const TfxHttpRequestParams& AParams,
                                IfxHttpResponsePtr& AResponse) {
  bool NewHandle = !FHttp;
  if (NewHandle) FHttp = std::make_unique<TCurlEasy>();
  FHttp->Reset(FLimits);
  // Adding a cookie switches the handle's cookie engine on for the handle's life (it
  // survives Reset; SetupCookies empties it). The usual switch, an empty cookie file
  // name, would leak its file list at each Reset.
  if (NewHandle) FHttp->Set(CURLOPT_COOKIELIST, "localhost\tFALSE\t/\tFALSE\t0\tengine\ton");
  // The configured protocol version is kept whatever the server answers.
  FHttp->Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  FHttp->Set(CURLOPT_URL, AParams.URL);
  SetupProxy(AParams);
  SetupHeaders(AParams);
  SetupCookies(AParams);
  SetupMethod(AParams);
  TCurlReceived Received;
  CURLcode Code = FHttp->Perform(Received);
  if (FHttp->ResponseTooLarge())
    throw EfxHttpResponseTooLarge(FLimits.MaxResponseSize, AParams.URL);
  if (Code != CURLE_OK)
    throw EfxHttpSocketError(Code, static_cast<int>(FHttp->OSErrno()),
                             FHttp->FailureText(Code, AParams.URL));
  AResponse = MakeResponse(Received);
}

void TfxIndyConnection::SetupProxy(const TfxHttpRequestParams& AParams) {
  // An empty proxy also keeps libcurl from taking one from the environment.
  FHttp->Set(CURLOPT_PROXY, AParams.ProxyServer);
  if (AParams.ProxyServer.empty()) return;
  FHttp->Set(CURLOPT_PROXYPORT, ProxyPortNumber(AParams.ProxyPort));
  if (AParams.ProxyAutoAuth) {
    // The user's own logon: Negotiate or NTLM with the current credentials.
    FHttp->Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    FHttp->Set(CURLOPT_PROXYUSERPWD, ":");
    return;
  }
  // Basic authentication, sent with the first request.
  FHttp->Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  if (AParams.ProxyUserName.empty()) return;
  FHttp->Set(CURLOPT_PROXYUSERNAME, AParams.ProxyUserName);
  FHttp->Set(CURLOPT_PROXYPASSWORD, AParams.ProxyPassword);
}

void TfxIndyConnection::SetupHeaders(const TfxHttpRequestParams& AParams) {
  // libcurl adds "Accept: */*" itself.
  std::vector<std::string> Lines = CustomHeaderLines(AParams.CustomHeaders);
  // "Content-Type:" with nothing after it keeps libcurl from adding its form type.
  Lines.push_back(AParams.ContentType.empty() ? "Content-Type:"
                                              : "Content-Type: " + AParams.ContentType);
  // The body goes at once, without waiting for "100 Continue".
  Lines.push_back("Expect:");
  FHttp->SetHeaders(Lines);
}

void TfxIndyConnection::SetupCookies(const TfxHttpRequestParams& AParams) {
  // The connection's cookie engine starts empty for every request and then holds the
  // request's cookies, as if the request's URL had set them.
  FHttp->Set(CURLOPT_COOKIELIST, "ALL");
  if (AParams.Cookies.empty()) return;
  std::string Host = URLHost(AParams.URL);
  size_t Start = 0;
  while (Start <= AParams.Cookies.size()) {
    size_t End = AParams.Cookies.find(';', Start);
    if (End == std::string::npos) End = AParams.Cookies.size();
    std::string Cookie = Trim(AParams.Cookies.substr(Start, End - Start));
    if (!Cookie.empty()) FHttp->Set(CURLOPT_COOKIELIST, CookieLine(Host, Cookie));
    Start = End + 1;
  }
}

void TfxIndyConnection::SetupMethod(const TfxHttpRequestParams& AParams) {
  std::string Method = UpperCase(AParams.Method);
  if (Method == "POST") {
    FHttp->Set(CURLOPT_POST, 1L);
    FHttp->SetBody(AParams.URLData);
  } else if (Method == "GET") {
    if (!AParams.URLData.empty()) throw Exception("not impemented");
    FHttp->Set(CURLOPT_HTTPGET, 1L);
  } else {
    throw Exception("HTTP (INDY): invalid request method \"" + AParams.Method + "\"");
  }
}

IfxHttpResponsePtr TfxIndyConnection::MakeResponse(TCurlReceived& AReceived) {
  int Status = static_cast<int>(FHttp->ResponseCode());
  if (Status >= 400) throw EfxHttpProtocolError(Status, AReceived.StatusLine, AReceived.Body);
  // A redirect comes back without its body; the request layer follows it.
  if ((Status == 301 || Status == 302) &&
      !TfxHttpHeaders::FromText(AReceived.HeaderText, ':').Values("Location").empty())
    AReceived.Body.clear();
  return std::make_shared<TfxHttpResponse>(Status, ReasonPhrase(AReceived.StatusLine),
                                           std::move(AReceived.HeaderText), CookiesText(),
                                           std::move(AReceived.Body));
}

std::string TfxIndyConnection::CookiesText() {
  std::string Result;
  for (const std::string& Cookie : FHttp->CookieNameValues())
    AppendWithSeparator(Result, Cookie, "; ");
  return Result;
}

TfxIndyHttpLib::TfxIndyHttpLib(const TfxHttpLimits& ALimits) : FLimits(ALimits) {}

TfxIndyHttpLib::~TfxIndyHttpLib() {
  std::lock_guard<std::mutex> Guard(FLock);
  while (!FConnections.empty()) FConnections.pop_back();
}

TfxIndyConnection& TfxIndyHttpLib::Acquire() {
  std::lock_guard<std::mutex> Guard(FLock);
  TfxIndyConnection* Chosen = nullptr;
  for (auto It = FConnections.rbegin(); It != FConnections.rend() && !Chosen; ++It)
    if (!(*It)->RequestState()) Chosen = It->get();
  if (!Chosen)
    Chosen = FConnections.emplace_back(std::make_unique<TfxIndyConnection>(FLimits)).get();
  Chosen->MarkBusy();
  return *Chosen;
}

void TfxIndyHttpLib::DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) {
  Acquire().DoRequest(AParams, AResponse);
}

bool TfxIndyHttpLib::SameError(const std::exception& E, int AErrCode) {
  if (AErrCode != fxHttpErrServerUnreachable) return false;
  auto* Socket = dynamic_cast<const EfxHttpSocketError*>(&E);
  return Socket && (Socket->FailureCode() == CURLE_OPERATION_TIMEDOUT ||
                    IsUnreachableError(Socket->LastError()));
}

IfxHttpLibPtr CreateIndyHttpLib() { return std::make_shared<TfxIndyHttpLib>(); }

IfxHttpLibPtr CreateIndyHttpLib(const TfxHttpLimits& ALimits) {
  return std::make_shared<TfxIndyHttpLib>(ALimits);
}
