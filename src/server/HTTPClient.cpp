/*
 * Sends GET and POST requests through the back-end and gives the last response back as an object,
 * as UTF-8 text or as a file. The Get and Post variants all end in Send, which builds fresh
 * parameters for the call, lays the object's settings over them and repeats the request while the
 * answer is a redirect that names a location. Those settings are read without a lock, so the
 * setters and UseSystemProxy must be done before sending begins.
 */
#include "server/HTTPClient.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "common/NSysUtils.h"
#include "platform/Charset.h"
#include "platform/PathNames.h"
#include "platform/SysExceptions.h"

namespace {

// Every request and its redirects together: the first and at most four more.
constexpr int MaxRequests = 1 + fxHttpMaxRedirects;

// Copies the body and leaves it in the response, so it can be read again. The state is cleared
// before the seek because seekg does not move a stream whose fail bit is still set from an earlier
// read.
std::string ReadDocument(IfxHttpResponse& AResponse) {
  std::istream& Stream = AResponse.Document();
  Stream.clear();
  Stream.seekg(0);
  return std::string(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
}

}  // namespace

EfxHttpResponseTooLarge::EfxHttpResponseTooLarge(uint64_t ALimit, const std::string& AURL)
    : Exception("Ответ сервера больше " + SizeText(ALimit) + ", приём прерван: " + AURL),
      FLimit(ALimit) {}

void TfxHttpRequestParams::Init(const std::string& AMethod, const std::string& AURL) {
  *this = TfxHttpRequestParams{};
  Method = AMethod;
  URL = AURL;
}

TfxHttpRequest::TfxHttpRequest(IfxHttpLibPtr ALib) : FLib(std::move(ALib)) {}

// Must run after the caller has set its content type, since a non-empty FContentType replaces it.
// The header list is passed by pointer, not copied, so it has to stay alive and unchanged until
// the request is over.
void TfxHttpRequest::ApplyDefaults(TfxHttpRequestParams& AParams) const {
  AParams.ProxyServer = FProxyServer;
  AParams.ProxyPort = FProxyPort;
  AParams.ProxyAutoAuth = FProxyAutoAuth;
  AParams.ProxyUserName = FProxyUserName;
  AParams.ProxyPassword = FProxyPassword;
  if (!FContentType.empty()) AParams.ContentType = FContentType;
  AParams.CustomHeaders = &FCustomHeaders;
}

bool TfxHttpRequest::Send(const std::string& AMethod, const std::string& AURL,
                          const std::string& AData, const std::string& AContentType,
                          const std::string& ACookies, IfxHttpResponsePtr& AResponse) {
  TfxHttpRequestParams Params;
  Params.Init(AMethod, AURL);
  Params.URLData = AData;
  Params.Cookies = ACookies;
  Params.ContentType = AContentType;
  ApplyDefaults(Params);
  // With four redirects allowed, the fifth response is final even if it is a 302: the loop ends
  // and the caller gets that response with a false result.
  for (int Request = 1; Request <= MaxRequests; ++Request) {
    // Emptied first, so that an exception from DoRequest does not leave the previous redirect in
    // the caller's pointer.
    AResponse.reset();
    FLib->DoRequest(Params, AResponse);
    if (!IsHttpRedirect(AResponse->StatusCode())) break;
    // A relative location is not resolved: the server is expected to name a full URL.
    std::string Location = Trim(AResponse->Headers().Values("Location"));
    // Without a location there is nowhere to go: the redirect itself is the answer.
    if (Location.empty()) break;
    Params.URL = Location;
  }
  // Other success statuses, 204 for example, give false too; the caller can still inspect the
  // response.
  return AResponse->StatusCode() == 200;
}

bool TfxHttpRequest::Get(const std::string& AURL, const std::string& ACookies,
                         IfxHttpResponsePtr& AResponse) {
  return Send("GET", AURL, "", "", ACookies, AResponse);
}

bool TfxHttpRequest::Get(const std::string& AURL, const std::string& ACookies, std::string& AText) {
  IfxHttpResponsePtr Response;
  bool Result = Get(AURL, ACookies, Response);
  // AText keeps its old value when the status is not 200.
  if (Result) AText = ResponseBodyText(*Response);
  return Result;
}

bool TfxHttpRequest::Get(const std::string& AURL, std::string& AText) {
  return Get(AURL, "", AText);
}

bool TfxHttpRequest::GetToFile(const std::string& AURL, const std::string& AFileName) {
  IfxHttpResponsePtr Response;
  if (!Get(AURL, "", Response)) return false;
  // The body is complete in memory before the file is opened, so a failed request leaves an
  // existing file untouched. The bytes are written as received, without the character set
  // conversion of the text variants.
  std::string Body = ReadDocument(*Response);
  std::ofstream File(FileSystemPath(AFileName), std::ios::binary | std::ios::trunc);
  if (!File) throw EFOpenError("Cannot create file \"" + AFileName + "\"");
  File.write(Body.data(), static_cast<std::streamsize>(Body.size()));
  // Closed before the check because buffered data may reach the disk only now, and a failure then
  // shows in the stream's state.
  File.close();
  if (!File) throw EFOpenError("Cannot write file \"" + AFileName + "\"");
  return true;
}

bool TfxHttpRequest::PostBytes(const std::string& AURL, const std::string& AData,
                               IfxHttpResponsePtr& AResponse, const std::string& ACookies) {
  return Send("POST", AURL, AData, fxContentTypeBytes, ACookies, AResponse);
}

bool TfxHttpRequest::Post(const std::string& AURL, const std::string& AForm,
                          IfxHttpResponsePtr& AResponse, const std::string& ACookies) {
  // Texts are UTF-8 in memory already: the form goes out as it is.
  return Send("POST", AURL, AForm, fxContentTypeForm, ACookies, AResponse);
}

bool TfxHttpRequest::Post(const std::string& AURL, const std::string& AForm,
                          std::string& AResponseCookies, std::string& AText) {
  IfxHttpResponsePtr Response;
  bool Result = Post(AURL, AForm, Response, "");
  // Both output strings stay as they were on any status but 200.
  if (!Result) return false;
  AText = ResponseBodyText(*Response);
  AResponseCookies = Response->Cookies();
  return true;
}

bool TfxHttpRequest::Post(const std::string& AURL, const std::string& AForm, std::string& AText) {
  std::string Cookies;
  return Post(AURL, AForm, Cookies, AText);
}

bool TfxHttpRequest::SameError(const std::exception& E, int AErrCode) {
  return FLib->SameError(E, AErrCode);
}

bool TfxHttpRequest::UseSystemProxy() {
  std::string Server, Port;
  // Without a system proxy the server and port set earlier remain in force.
  if (!ReadSystemProxy(Server, Port)) return false;
  FProxyServer = Server;
  FProxyPort = Port;
  return true;
}

IfxHttpRequestPtr CreateHttpRequest(IfxHttpLibPtr ALib) {
  return std::make_shared<TfxHttpRequest>(std::move(ALib));
}

// The mark is removed before conversion: FF FE 41 00 becomes "A" by way of UTF-16LE. Bytes after a
// UTF-8 mark are returned as they are, without a validity check.
std::string DecodeBodyText(const std::string& ABytes) {
  if (ABytes.starts_with("\xEF\xBB\xBF")) return ABytes.substr(3);
  if (ABytes.starts_with("\xFF\xFE")) return CharsetToUtf8(ABytes.substr(2), "UTF-16LE");
  if (ABytes.starts_with("\xFE\xFF")) return CharsetToUtf8(ABytes.substr(2), "UTF-16BE");
  return CharsetToUtf8(ABytes, LocaleCharset());
}

std::string ResponseBodyText(IfxHttpResponse& AResponse) {
  return DecodeBodyText(ReadDocument(AResponse));
}
