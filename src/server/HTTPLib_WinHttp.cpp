#include "server/HTTPLib_WinHttp.h"

#include "common/NSysUtils.h"
#include "platform/SysExceptions.h"
#include "server/HTTPCurl.h"
#include "server/HTTPResponse.h"

namespace {

class TfxWinHttpLib : public IfxHttpLib {
 public:
  explicit TfxWinHttpLib(const TfxHttpLimits& ALimits = TfxHttpLimits()) : FLimits(ALimits) {}

  void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) override;
  bool SameError(const std::exception& E, int AErrCode) override;

 private:
  TfxHttpLimits FLimits;
};

// The WinHTTP error code for a libcurl result.
int WinHttpErrorCode(CURLcode ACurlCode) {
  switch (ACurlCode) {
    case CURLE_COULDNT_CONNECT:
      return fxWinHttpCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return fxWinHttpNameNotResolved;
    case CURLE_OPERATION_TIMEDOUT:
      return fxWinHttpTimeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return fxWinHttpConnectionError;
    case CURLE_URL_MALFORMAT:
      return fxWinHttpInvalidURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return fxWinHttpUnrecognizedScheme;
    case CURLE_WEIRD_SERVER_REPLY:
      return fxWinHttpInvalidServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return fxWinHttpSecureFailure;
    case CURLE_OUT_OF_MEMORY:
      return fxEOutOfMemory;
    default:
      return fxWinHttpInternalError;
  }
}

void SetupMethod(TCurlEasy& AHttp, const TfxHttpRequestParams& AParams) {
  // The method goes out as it is written; only its syntax is checked.
  if (!IsMethodToken(AParams.Method))
    throw EOleSysError(fxEInvalidArg, "Invalid request method \"" + AParams.Method + "\"");
  if (AParams.Method == "GET" && AParams.URLData.empty()) {
    AHttp.Set(CURLOPT_HTTPGET, 1L);
    return;
  }
  if (AParams.Method == "HEAD" && AParams.URLData.empty()) {
    AHttp.Set(CURLOPT_NOBODY, 1L);
    return;
  }
  AHttp.Set(CURLOPT_POST, 1L);
  AHttp.SetBody(AParams.URLData);
  if (AParams.Method != "POST") AHttp.Set(CURLOPT_CUSTOMREQUEST, AParams.Method);
}

void SetupProxy(TCurlEasy& AHttp, const TfxHttpRequestParams& AParams) {
  // An empty proxy also keeps libcurl from taking one from the environment.
  if (AParams.ProxyServer.empty()) {
    AHttp.Set(CURLOPT_PROXY, "");
    return;
  }
  AHttp.Set(CURLOPT_PROXY, AParams.ProxyServer);
  AHttp.Set(CURLOPT_PROXYPORT, ProxyPortNumber(AParams.ProxyPort));
  if (AParams.ProxyAutoAuth) {
    // The user's own logon: Negotiate or NTLM with the current credentials.
    AHttp.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    AHttp.Set(CURLOPT_PROXYUSERPWD, ":");
    return;
  }
  // The given credentials, in whichever scheme the proxy asks for.
  AHttp.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  if (AParams.ProxyUserName.empty()) return;
  AHttp.Set(CURLOPT_PROXYUSERNAME, AParams.ProxyUserName);
  AHttp.Set(CURLOPT_PROXYPASSWORD, AParams.ProxyPassword);
}

void SetupHeaders(TCurlEasy& AHttp, const TfxHttpRequestParams& AParams) {
  // No compression at the HTTP level: the payloads are packed by the system itself.
  std::vector<std::string> Lines{"Accept-Encoding: identity"};
  // "Content-Type:" with nothing after it keeps libcurl from adding its form type.
  Lines.push_back(AParams.ContentType.empty() ? "Content-Type:"
                                              : "Content-Type: " + AParams.ContentType);
  if (!AParams.Cookies.empty()) Lines.push_back("Cookie: " + AParams.Cookies);
  for (const std::string& Line : CustomHeaderLines(AParams.CustomHeaders)) Lines.push_back(Line);
  // The body goes at once, without waiting for "100 Continue".
  Lines.push_back("Expect:");
  AHttp.SetHeaders(Lines);
}

IfxHttpResponsePtr MakeResponse(TCurlEasy& AHttp, TCurlReceived& AReceived) {
  int Status = static_cast<int>(AHttp.ResponseCode());
  // The cookies are what the server set, as the header gives them (the first one).
  std::string Cookies = TfxHttpHeaders::FromText(AReceived.HeaderText, ':').Values("Set-Cookie");
  return std::make_shared<TfxHttpResponse>(Status, ReasonPhrase(AReceived.StatusLine),
                                           std::move(AReceived.HeaderText), std::move(Cookies),
                                           std::move(AReceived.Body));
}

}  // namespace

void TfxWinHttpLib::DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) {
  TCurlEasy Http;
  // The connect and receive time-outs and the answer size of the back-end: a
  // request never waits or reads without end.
  Http.Reset(FLimits);
  Http.Set(CURLOPT_URL, AParams.URL);
  SetupMethod(Http, AParams);
  SetupProxy(Http, AParams);
  SetupHeaders(Http, AParams);
  TCurlReceived Received;
  CURLcode Code = Http.Perform(Received);
  if (Http.ResponseTooLarge()) throw EfxHttpResponseTooLarge(FLimits.MaxResponseSize, AParams.URL);
  if (Code != CURLE_OK) {
    int Error = WinHttpErrorCode(Code);
    throw EOleSysError(
        Error, Http.FailureText(Code, AParams.URL) + "\rError code: " + std::to_string(Error));
  }
  AResponse = MakeResponse(Http, Received);
}

bool TfxWinHttpLib::SameError(const std::exception& E, int AErrCode) {
  if (AErrCode != fxHttpErrServerUnreachable) return false;
  auto* Ole = dynamic_cast<const EOleSysError*>(&E);
  return Ole &&
         (Ole->ErrorCode() == fxWinHttpCannotConnect || Ole->ErrorCode() == fxWinHttpTimeout);
}

IfxHttpLibPtr CreateWinHttpLib() { return std::make_shared<TfxWinHttpLib>(); }

IfxHttpLibPtr CreateWinHttpLib(const TfxHttpLimits& ALimits) {
  return std::make_shared<TfxWinHttpLib>(ALimits);
}
