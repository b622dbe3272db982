/*
 * Turns each server operation into one HTTP POST and gives back the answer as text. The
 * constructor fixes limits, back-end, proxy and URL; afterwards they are only read, and the atomic
 * session number is the one member that changes, so requests may overlap. An operation passes
 * through PostForm or PostData, which add the method name and session number, then through Send,
 * which gives the unpacked body or raises. Until SetSessionID is called, and again after
 * Disconnect, the number sent is 0.
 */
#include "server/NServerConnHttp.h"

#include <memory>

#include "common/CompressionUtils.h"
#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "common/Variants.h"
#include "jobs/NError.h"
#include "server/HTTPLib_Indy.h"
#include "server/HTTPLib_WinHttp.h"
#include "server/NServerMain.h"
#include "settings/ClientIniParams.h"
#include "settings/IniFiles.h"

namespace {

const char* HttpSection = "HTTP";

// A missing key in the ini object reads as "", which the callers treat as "not set".
std::string HttpSetting(const TMemIniFile* AIniFile, const std::string& AName) {
  return AIniFile ? AIniFile->ReadString(HttpSection, AName, "") : GetConnectionSetting(AName);
}

// The transport's own failure: ENError with code -1 and the text as it is.
[[noreturn]] void RaiseOwnError(const std::string& AText) { throw ENError(AText, AText, "", -1); }

// A whole number of the section greater than 0; ADefault for anything else.
long PositiveSetting(const TMemIniFile* AIniFile, const std::string& AName, long ADefault) {
  int Value = 0;
  // The range test runs only once the parse has succeeded: " 20 " gives 20 after the trim, while
  // "0", "-5" and "abc" give ADefault.
  return TryStrToInt(Trim(HttpSetting(AIniFile, AName)), Value) && Value > 0 ? Value : ADefault;
}

// ADefault is in bytes but the setting is in mebibytes, so the default is divided first and
// multiplied back: 33554432 becomes 32, then 33554432 again. It must be a whole number of
// mebibytes, since the division drops any rest. The cast comes before the multiplication to keep
// it in 64 bits: 4096 gives 4294967296.
uint64_t MebibyteSetting(const TMemIniFile* AIniFile, const std::string& AName, uint64_t ADefault) {
  constexpr uint64_t MiB = 1024 * 1024;
  return static_cast<uint64_t>(
             PositiveSetting(AIniFile, AName, static_cast<long>(ADefault / MiB))) *
         MiB;
}

TfxHttpLimits ReadLimits(const TMemIniFile* AIniFile) {
  // A fresh record already holds the defaults, so each field serves as its own fallback.
  TfxHttpLimits Limits;
  Limits.ConnectTimeout = PositiveSetting(AIniFile, ConnectTimeoutKey, Limits.ConnectTimeout);
  Limits.ReceiveTimeout = PositiveSetting(AIniFile, ReceiveTimeoutKey, Limits.ReceiveTimeout);
  Limits.MaxResponseSize = MebibyteSetting(AIniFile, MaxResponseSizeKey, Limits.MaxResponseSize);
  return Limits;
}

// "WINHTTP" in any case selects the WinHTTP back-end; anything else, empty included,
// the Indy back-end.
IfxHttpLibPtr CreateHttpLib(const std::string& AHttpLib, const TfxHttpLimits& ALimits) {
  std::string Kind = AHttpLib.empty() ? std::string("INDY") : UpperCase(AHttpLib);
  return Kind == "WINHTTP" ? CreateWinHttpLib(ALimits) : CreateIndyHttpLib(ALimits);
}

}  // namespace

// Members are initialised in the order the class declares them, and this list depends on it:
// FLimits must precede FLib, and FLib must precede FHTTP. Reordering the declarations would hand
// over members not yet built.
TfxHTTPConnection::TfxHTTPConnection(const TMemIniFile* AIniFile)
    : FLimits(ReadLimits(AIniFile)),
      FMaxUnpackedSize(MebibyteSetting(AIniFile, MaxUnpackedSizeKey, DefaultMaxUnpackedSize)),
      FLib(CreateHttpLib(HttpSetting(AIniFile, "HttpLib"), FLimits)),
      FHTTP(CreateHttpRequest(FLib)),
      FURL(HttpSetting(AIniFile, "URL")) {
  SetupProxy(HttpSetting(AIniFile, "ProxyEnable"), HttpSetting(AIniFile, "ProxyServer"),
             HttpSetting(AIniFile, "ProxyPort"), HttpSetting(AIniFile, "ProxyAuthentication"),
             HttpSetting(AIniFile, "ProxyUser"), HttpSetting(AIniFile, "ProxyPassword"));
}

void TfxHTTPConnection::SetupProxy(const std::string& AEnable, const std::string& AServer,
                                   const std::string& APort, const std::string& AAuthentication,
                                   const std::string& AUser, const std::string& APassword) {
  // With no ProxyEnable, a server name alone turns the proxy on. Any other text than "TRUE", such
  // as "FALSE" or "1", turns it off even when a server is given.
  bool UseProxy = UpperCase(AEnable) == "TRUE" || (AEnable.empty() && !AServer.empty());
  if (!UseProxy) return;
  if (!AServer.empty()) {
    FHTTP->SetProxyServer(AServer);
    FHTTP->SetProxyPort(APort);
  } else {
    FHTTP->UseSystemProxy();  // takes server and port when the user has a proxy
  }
  // A value outside these two groups leaves the request object's authentication settings as they
  // were created.
  std::string Authentication = UpperCase(AAuthentication);
  if (Authentication.empty() || Authentication == "AUTO") {
    FHTTP->SetProxyAutoAuth(true);
  } else if (Authentication == "TRUE" || Authentication == "MANUAL") {
    FHTTP->SetProxyAutoAuth(false);
    FHTTP->SetProxyUserName(AUser);
    FHTTP->SetProxyPassword(APassword);
  }
}

IfxHttpRequestPtr TfxHTTPConnection::NewRequest() const {
  // The shared request object's header list would be seen by every thread that
  // sends at the same time; a request object of its own keeps each request's
  // headers apart, while the back-end (and its connection pool) stays shared.
  IfxHttpRequestPtr Request = CreateHttpRequest(FLib);
  // A proxy setting added to SetupProxy must be copied here too, otherwise it stays on FHTTP and
  // reaches no request that is sent.
  Request->SetProxyServer(FHTTP->ProxyServer());
  Request->SetProxyPort(FHTTP->ProxyPort());
  Request->SetProxyAutoAuth(FHTTP->ProxyAutoAuth());
  Request->SetProxyUserName(FHTTP->ProxyUserName());
  Request->SetProxyPassword(FHTTP->ProxyPassword());
  return Request;
}

std::string TfxHTTPConnection::PostForm(const std::string& AMethod, const TfxHttpParams& AParams) {
  TfxHttpParams Params;
  Params.SetValue("method", AMethod);
  Params.SetValue("sessionid", FSessionID.load());
  Params.Append(AParams);
  IfxHttpRequestPtr Request = NewRequest();
  return Send(*Request, Params.GetURLStr(), false);
}

std::string TfxHTTPConnection::PostData(const std::string& AMethod, const std::string& AData) {
  IfxHttpRequestPtr Request = NewRequest();
  // The body is the bare task, so method and session number travel as headers instead of form
  // fields.
  Request->CustomHeaders().AddPair("method", AMethod);
  Request->CustomHeaders().AddPair("sessionid", std::to_string(FSessionID.load()));
  // CompressIfLarge changes its argument in place, hence the copy of the caller's text.
  std::string Body = AData;
  CompressIfLarge(Body);
  return Send(*Request, Body, true);
}

std::string TfxHTTPConnection::Send(IfxHttpRequest& ARequest, const std::string& ABody, bool ARaw) {
  IfxHttpResponsePtr Response;
  bool Succeeded = false;
  try {
    Succeeded = ARaw ? ARequest.PostBytes(FURL, ABody, Response, "")
                     : ARequest.Post(FURL, ABody, Response, "");
  } catch (const std::exception& E) {
    // Returns when the failure is of another kind; the bare throw then passes on the original
    // exception with its type intact.
    CheckConnectionError(E);
    throw;
  }
  if (!Succeeded) RaiseStatus(*Response);
  return Payload(*Response);
}

void TfxHTTPConnection::RaiseStatus(IfxHttpResponse& AResponse) {
  std::string Location = Trim(AResponse.Headers().Values("Location"));
  // Still a redirect after as many as the request layer follows: they go round.
  if (IsHttpRedirect(AResponse.StatusCode()) && !Location.empty())
    RaiseOwnError("Перенаправление по кругу: больше " + std::to_string(fxHttpMaxRedirects) +
                  " перенаправлений с адреса " + FURL + ", последнее — на " + Location);
  // A redirect answer without a Location also ends here.
  throw Exception(AResponse.StatusText());
}

std::string TfxHTTPConnection::Payload(IfxHttpResponse& AResponse) {
  // The payload as ReadPayload reads it from the body stream, taken without a copy.
  std::string Answer = AResponse.TakeDocument();
  // The limit applies to the unpacked size, because a small packed body can grow far beyond what
  // was received. Only that failure is reworded; other unpacking errors pass through.
  try {
    DecompressIfMarked(Answer, FMaxUnpackedSize);
  } catch (const EZPayloadTooLarge&) {
    RaiseOwnError("Распакованный ответ сервера больше " + SizeText(FMaxUnpackedSize) +
                  ", распаковка прервана: " + FURL);
  }
  return Answer;
}

void TfxHTTPConnection::CheckConnectionError(const std::exception& E) {
  if (!FHTTP->SameError(E, fxHttpErrServerUnreachable)) return;
  std::string Text = std::string(NoServerConnectionText) + "\r\r" + E.what();
  // E_ABORT sets this failure apart from the transport's other ENErrors, which carry -1.
  throw ENError(Text, Text, "", E_ABORT);
}

void TfxHTTPConnection::ProcessJob(const std::string& ATask, bool ACompress, std::string& AResult) {
  if (ACompress) {
    AResult = PostData("job_process", ATask);
    return;
  }
  TfxHttpParams Params;
  Params.SetValue("task", ATask);
  AResult = PostForm("job_process", Params);
}

int TfxHTTPConnection::StartJob(const std::string& ATask) {
  TfxHttpParams Params;
  Params.SetValue("task", ATask);
  // The number is cut out of the answer text: job_id="17" gives 17.
  return ExtractIntVal(PostForm("job_start", Params), "job_id=\"", "\"");
}

bool TfxHTTPConnection::CancelJob(int AJobID) {
  TfxHttpParams Params;
  Params.SetValue("job_id", AJobID);
  // ok="1" gives true, ok="0" false.
  return ExtractIntVal(PostForm("job_cancel", Params), "ok=\"", "\"") > 0;
}

void TfxHTTPConnection::GetJobStatus(int AJobID, Variant& AData) {
  TfxHttpParams Params;
  Params.SetValue("job_id", AJobID);
  // Over HTTP the status is always the text form, never the array.
  AData = PostForm("job_get_status", Params);
}

void TfxHTTPConnection::FetchJob(int AJobID, std::string& AResult) {
  TfxHttpParams Params;
  Params.SetValue("job_id", AJobID);
  AResult = PostForm("job_fetch", Params);
}

void TfxHTTPConnection::GetMetadata(const std::string& AProviderName, Variant& AData) {
  TfxHttpParams Params;
  Params.SetValue("provider_name", AProviderName);
  AData = PostForm("get_metadata", Params);
}

void RegisterHttpTransport() {
  SetServerConnectionFactory(HttpServerMode,
                             [](const TMemIniFile* AIniFile) -> INServerConnectionPtr {
                               // Settings are read when the factory runs, not at registration, and
                               // each call builds a separate transport.
                               return std::make_shared<TfxHTTPConnection>(AIniFile);
                             });
}
