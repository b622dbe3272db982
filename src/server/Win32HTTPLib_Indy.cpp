// The "INDY" back-end of the Windows build: a pool of connections, each a WinHTTP
// session that keeps its server connection alive between requests and holds the
// cookies of its current request; a connection that failed is closed and opened
// again by its next request, and a request whose kept connection the server had
// closed goes once more over a new one.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/NSysUtils.h"
#include "server/HTTPLib_Indy.h"
#include "server/HTTPRequestLines.h"
#include "server/HTTPResponse.h"
#include "server/WinHttpTransfer.h"

namespace {

using TCookies = std::vector<std::pair<std::string, std::string>>;

// One pooled connection. Busy from the moment the pool chooses it until its request
// ends; only then may another thread use it.
class TfxIndyConnection {
 public:
  explicit TfxIndyConnection(const TfxHttpLimits& ALimits) : FLimits(ALimits) {}

  bool Busy() const { return FBusy.load(std::memory_order_acquire); }
  void MarkBusy() { FBusy.store(true, std::memory_order_release); }
  // One request; on any failure the connection is closed and the failure raised
  // again. The connection is idle afterwards, however the request ended.
  void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse);

 private:
  void Perform(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse);
  IfxHttpResponsePtr MakeResponse(TWinHttpReceived& AReceived, TCookies ACookies);

  TfxHttpLimits FLimits;
  std::unique_ptr<TWinHttpSession> FSession;  // null after a disconnect
  std::atomic<bool> FBusy{false};
};

class TfxIndyHttpLib : public IfxHttpLib {
 public:
  explicit TfxIndyHttpLib(const TfxHttpLimits& ALimits) : FLimits(ALimits) {}

  void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) override;
  bool SameError(const std::exception& E, int AErrCode) override;

 private:
  // The last free connection of the pool, or a new one at its end; marked busy.
  TfxIndyConnection& Acquire();

  TfxHttpLimits FLimits;
  std::mutex FLock;
  std::vector<std::unique_ptr<TfxIndyConnection>> FConnections;  // guarded by FLock
};

// The name=value pairs of a Cookie text ("a=1; b=2"), empty ones left out.
TCookies ParseCookies(const std::string& AText) {
  TCookies Result;
  size_t Start = 0;
  while (Start <= AText.size()) {
    size_t End = std::min(AText.find(';', Start), AText.size());
    std::string Cookie = Trim(AText.substr(Start, End - Start));
    std::string Name, Value;
    SplitAtChar(Cookie, '=', Name, Value);
    if (!Cookie.empty()) Result.emplace_back(Name, Value);
    Start = End + 1;
  }
  return Result;
}

// The cookies after the server's Set-Cookie lines: each sets or replaces one by name.
void TakeSetCookies(const std::string& AHeaderText, TCookies& ACookies) {
  TfxHttpHeaders Headers = TfxHttpHeaders::FromText(AHeaderText, ':');
  for (int I = 0; I < Headers.Count(); ++I) {
    if (!SameText(Headers.Name(I), "Set-Cookie")) continue;
    TCookies Set = ParseCookies(Headers.Value(I));
    if (Set.empty()) continue;
    auto Same = [&](const auto& ACookie) { return ACookie.first == Set.front().first; };
    auto Found = std::find_if(ACookies.begin(), ACookies.end(), Same);
    if (Found != ACookies.end())
      Found->second = Set.front().second;
    else
      ACookies.push_back(Set.front());
  }
}

std::string CookieText(const TCookies& ACookies) {
  std::string Result;
  for (const auto& [Name, Value] : ACookies) AppendWithSeparator(Result, Name + "=" + Value, "; ");
  return Result;
}

TWinHttpRequest MakeRequest(const TfxHttpRequestParams& AParams, const TCookies& ACookies) {
  TWinHttpRequest Request;
  Request.Method = UpperCase(AParams.Method);
  if (Request.Method == "GET" && !AParams.URLData.empty()) throw Exception("not impemented");
  if (Request.Method != "GET" && Request.Method != "POST")
    throw Exception("HTTP (INDY): invalid request method \"" + AParams.Method + "\"");
  Request.URL = AParams.URL;
  if (Request.Method == "POST") Request.Body = AParams.URLData;
  Request.AcceptAnything = true;
  Request.HeaderLines = CustomHeaderLines(AParams.CustomHeaders);
  if (!AParams.ContentType.empty())
    Request.HeaderLines.push_back("Content-Type: " + AParams.ContentType);
  if (!ACookies.empty()) Request.HeaderLines.push_back("Cookie: " + CookieText(ACookies));
  Request.ProxyServer = AParams.ProxyServer;
  Request.ProxyPort = ProxyPortNumber(AParams.ProxyPort);
  Request.ProxyAutoAuth = AParams.ProxyAutoAuth;
  // Basic authentication, sent with the first request.
  Request.ProxyBasicFirst = true;
  Request.ProxyUserName = AParams.ProxyUserName;
  Request.ProxyPassword = AParams.ProxyPassword;
  return Request;
}

// Whether the request failed because its connection was closed before any answer
// came (WinHTTP reports it as a connection error or, under Wine, as an answer it
// cannot read).
bool ClosedBeforeAnyAnswer(const TWinHttpOutcome& AOutcome, const TWinHttpReceived& AReceived) {
  return (AOutcome.Error == ERROR_WINHTTP_CONNECTION_ERROR || AOutcome.Error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE) &&
         AReceived.Status == 0 && AReceived.StatusLine.empty() && AReceived.Body.empty();
}

// Marks the connection idle when its request ends, however it ends.
class TIdleOnExit {
 public:
  explicit TIdleOnExit(std::atomic<bool>& ABusy) : FBusy(ABusy) {}
  ~TIdleOnExit() { FBusy.store(false, std::memory_order_release); }
  TIdleOnExit(const TIdleOnExit&) = delete;
  TIdleOnExit& operator=(const TIdleOnExit&) = delete;

 private:
  std::atomic<bool>& FBusy;
};

void TfxIndyConnection::DoRequest(const TfxHttpRequestParams& AParams,
                                  IfxHttpResponsePtr& AResponse) {
  MarkBusy();
  TIdleOnExit Idle(FBusy);
  try {
    Perform(AParams, AResponse);
  } catch (...) {
    // Disconnect: the session goes with its connection.
    FSession.reset();
    throw;
  }
}

void TfxIndyConnection::Perform(const TfxHttpRequestParams& AParams,
                                IfxHttpResponsePtr& AResponse) {
  // The connection's cookies start as the request's own for every request.
  TCookies Cookies = ParseCookies(AParams.Cookies);
  TWinHttpRequest Request = MakeRequest(AParams, Cookies);
  // The proxy is the session's: another one takes a new session.
  bool Kept = FSession && FSession->Proxy() == ProxyText(Request);
  if (!Kept) FSession = std::make_unique<TWinHttpSession>(ProxyText(Request));
  TWinHttpReceived Received;
  TWinHttpOutcome Outcome = FSession->Perform(Request, FLimits, Received);
  // A kept connection that the server closed while it lay idle fails the next
  // request before any answer: the request goes once more over a new connection
  // (as libcurl does on Linux); the server has answered nothing of it.
  if (Kept && ClosedBeforeAnyAnswer(Outcome, Received)) {
    FSession = std::make_unique<TWinHttpSession>(ProxyText(Request));
    Received = TWinHttpReceived();
    Outcome = FSession->Perform(Request, FLimits, Received);
  }
  if (Outcome.TooLarge) throw EfxHttpResponseTooLarge(FLimits.MaxResponseSize, AParams.URL);
  if (Outcome.Error != 0)
    throw EfxHttpSocketError(static_cast<int>(Outcome.Error), 0,
                             WinHttpFailureText(Outcome, FLimits, AParams.URL));
  AResponse = MakeResponse(Received, std::move(Cookies));
}

IfxHttpResponsePtr TfxIndyConnection::MakeResponse(TWinHttpReceived& AReceived, TCookies ACookies) {
  if (AReceived.Status >= 400)
    throw EfxHttpProtocolError(AReceived.Status, AReceived.StatusLine, AReceived.Body);
  // A redirect comes back without its body; the request layer follows it.
  if ((AReceived.Status == 301 || AReceived.Status == 302) &&
      !TfxHttpHeaders::FromText(AReceived.HeaderText, ':').Values("Location").empty())
    AReceived.Body.clear();
  TakeSetCookies(AReceived.HeaderText, ACookies);
  return std::make_shared<TfxHttpResponse>(AReceived.Status, ReasonPhrase(AReceived.StatusLine),
                                           std::move(AReceived.HeaderText), CookieText(ACookies),
                                           std::move(AReceived.Body));
}

TfxIndyConnection& TfxIndyHttpLib::Acquire() {
  std::lock_guard<std::mutex> Guard(FLock);
  TfxIndyConnection* Chosen = nullptr;
  for (auto It = FConnections.rbegin(); It != FConnections.rend() && !Chosen; ++It)
    if (!(*It)->Busy()) Chosen = It->get();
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
  // A connection refused, reset or aborted, and a time-out.
  auto* Socket = dynamic_cast<const EfxHttpSocketError*>(&E);
  if (!Socket) return false;
  for (DWORD Code : {ERROR_WINHTTP_CANNOT_CONNECT, ERROR_WINHTTP_CONNECTION_ERROR,
                     ERROR_WINHTTP_TIMEOUT})
    if (Socket->FailureCode() == static_cast<int>(Code)) return true;
  return false;
}

}  // namespace

IfxHttpLibPtr CreateIndyHttpLib() { return std::make_shared<TfxIndyHttpLib>(TfxHttpLimits()); }

IfxHttpLibPtr CreateIndyHttpLib(const TfxHttpLimits& ALimits) {
  return std::make_shared<TfxIndyHttpLib>(ALimits);
}
