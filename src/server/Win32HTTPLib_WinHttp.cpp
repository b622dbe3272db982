// The "WINHTTP" back-end of the Windows build: a WinHTTP session of its own for each
// request, whose connection closes after the answer (a new connection for every
// request, as the back-end promises), the request as the caller wrote it, error
// statuses given back.
#include <windows.h>
#include <winhttp.h>

#include "platform/SysExceptions.h"
#include "server/HTTPLib_WinHttp.h"
#include "server/HTTPRequestLines.h"
#include "server/HTTPResponse.h"
#include "server/WinHttpTransfer.h"

namespace {

class TfxWinHttpLib : public IfxHttpLib {
 public:
  explicit TfxWinHttpLib(const TfxHttpLimits& ALimits) : FLimits(ALimits) {}

  void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) override;
  bool SameError(const std::exception& E, int AErrCode) override;

 private:
  TfxHttpLimits FLimits;
};

TWinHttpRequest MakeRequest(const TfxHttpRequestParams& AParams) {
  // The method goes out as it is written; only its syntax is checked.
  if (!IsMethodToken(AParams.Method))
    throw EOleSysError(fxEInvalidArg, "Invalid request method \"" + AParams.Method + "\"");
  TWinHttpRequest Request;
  Request.Method = AParams.Method;
  Request.URL = AParams.URL;
  Request.Body = AParams.URLData;
  // A new connection for every request: none is left open for the next one.
  Request.KeepAlive = false;
  // No compression at the HTTP level: the payloads are packed by the system itself.
  Request.HeaderLines.push_back("Accept-Encoding: identity");
  if (!AParams.ContentType.empty())
    Request.HeaderLines.push_back("Content-Type: " + AParams.ContentType);
  if (!AParams.Cookies.empty()) Request.HeaderLines.push_back("Cookie: " + AParams.Cookies);
  for (const std::string& Line : CustomHeaderLines(AParams.CustomHeaders))
    Request.HeaderLines.push_back(Line);
  Request.ProxyServer = AParams.ProxyServer;
  Request.ProxyPort = ProxyPortNumber(AParams.ProxyPort);
  Request.ProxyAutoAuth = AParams.ProxyAutoAuth;
  Request.ProxyUserName = AParams.ProxyUserName;
  Request.ProxyPassword = AParams.ProxyPassword;
  return Request;
}

void TfxWinHttpLib::DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) {
  TWinHttpRequest Request = MakeRequest(AParams);
  TWinHttpSession Session(ProxyText(Request));
  TWinHttpReceived Received;
  TWinHttpOutcome Outcome = Session.Perform(Request, FLimits, Received);
  if (Outcome.TooLarge) throw EfxHttpResponseTooLarge(FLimits.MaxResponseSize, AParams.URL);
  if (Outcome.Error != 0) {
    int Error = static_cast<int>(HRESULT_FROM_WIN32(Outcome.Error));
    throw EOleSysError(Error, WinHttpFailureText(Outcome, FLimits, AParams.URL) +
                                  "\rError code: " + std::to_string(Error));
  }
  // The cookies are what the server set, as the header gives them (the first one).
  std::string Cookies = TfxHttpHeaders::FromText(Received.HeaderText, ':').Values("Set-Cookie");
  AResponse = std::make_shared<TfxHttpResponse>(
      Received.Status, ReasonPhrase(Received.StatusLine), std::move(Received.HeaderText),
      std::move(Cookies), std::move(Received.Body));
}

bool TfxWinHttpLib::SameError(const std::exception& E, int AErrCode) {
  if (AErrCode != fxHttpErrServerUnreachable) return false;
  auto* Ole = dynamic_cast<const EOleSysError*>(&E);
  return Ole &&
         (Ole->ErrorCode() == fxWinHttpCannotConnect || Ole->ErrorCode() == fxWinHttpTimeout);
}

}  // namespace

IfxHttpLibPtr CreateWinHttpLib() { return std::make_shared<TfxWinHttpLib>(TfxHttpLimits()); }

IfxHttpLibPtr CreateWinHttpLib(const TfxHttpLimits& ALimits) {
  return std::make_shared<TfxWinHttpLib>(ALimits);
}
