// The HTTP request layer: TfxHttpRequest sends GET and POST requests through a back-end
// (IfxHttpLib), with the request defaults that its holder sets once (proxy, content
// type, custom headers), and follows redirects (at most five requests in all); the
// limits of every request (TfxHttpLimits) are the back-end's. The request object and
// its back-end are reference-counted; its settings are set before requests begin,
// after which any thread may send, also several at once.
#pragma once

#include <cstdint>
#include <exception>
#include <istream>
#include <memory>
#include <string>

#include "platform/SysExceptions.h"
#include "server/HTTPHeaders.h"
#include "server/HTTPParams.h"
#include "server/SystemProxy.h"

// One request as handed to a back-end.
struct TfxHttpRequestParams {
  std::string Method;                             // "GET" or "POST"
  std::string URL;                                // full URL
  std::string URLData;                            // request body bytes (empty for GET)
  std::string ContentType;                        // Content-Type header; empty means none
  std::string Cookies;                            // name=value pairs separated by ";"
  const TfxHttpHeaders* CustomHeaders = nullptr;  // name=value lines; not owned
  std::string ProxyServer;                        // proxy host; empty means no proxy
  std::string ProxyPort;                          // proxy port as text
  bool ProxyAutoAuth = false;
  std::string ProxyUserName;
  std::string ProxyPassword;

  // Clears every field, then sets Method and URL.
  void Init(const std::string& AMethod, const std::string& AURL);
};

// The bounds of every request of a back-end. A server that cannot be reached, that
// does not answer or that sends without end fails the request instead of holding it
// for ever: the limit is per request (a background job is polled by many requests).
struct TfxHttpLimits {
  // Seconds in which the connection must be made (name look-up, the proxy and TLS
  // included).
  long ConnectTimeout = 15;
  // Seconds: once connected, a request fails when less than one byte a second has
  // moved over this long, so an answer that never comes and one that trickles in
  // both end.
  long ReceiveTimeout = 60;
  // Bytes of one answer, headers and body: reading stops as soon as more arrive.
  uint64_t MaxResponseSize = 32 * 1024 * 1024;
};

// An answer larger than the back-end's MaxResponseSize: the back-end stopped reading
// it at the limit and closed the connection.
class EfxHttpResponseTooLarge : public Exception {
 public:
  EfxHttpResponseTooLarge(uint64_t ALimit, const std::string& AURL);
  const char* ClassName() const override { return "EfxHttpResponseTooLarge"; }
  uint64_t Limit() const { return FLimit; }

 private:
  uint64_t FLimit;
};

// A response: what a back-end received for one request. Owned by whoever holds it.
class IfxHttpResponse {
 public:
  static constexpr const char* IID = "{51A95A78-9589-4CDF-9C1B-49E4278106FB}";
  virtual ~IfxHttpResponse() = default;
  // The body as a readable, seekable stream, owned by the response.
  virtual std::istream& Document() = 0;
  // The whole body from its first byte, taken out of the response (Document is empty
  // afterwards): a reader that wants all of it gets it without a copy.
  virtual std::string TakeDocument() = 0;
  // Header lines "Name: value" (":" separator, names without regard to case).
  virtual const TfxHttpHeaders& Headers() = 0;
  virtual std::string Cookies() = 0;
  virtual int StatusCode() = 0;
  // The reason phrase of the status line.
  virtual std::string StatusText() = 0;
};
using IfxHttpResponsePtr = std::shared_ptr<IfxHttpResponse>;

// A back-end: performs one request within its TfxHttpLimits and never follows a
// redirect itself.
class IfxHttpLib {
 public:
  static constexpr const char* IID = "{38FF56D7-D712-4426-81FD-6908DBF26F27}";
  virtual ~IfxHttpLib() = default;
  // Raises on transport failures (and, depending on the back-end, on error statuses);
  // EfxHttpResponseTooLarge for an answer past the limit.
  virtual void DoRequest(const TfxHttpRequestParams& AParams, IfxHttpResponsePtr& AResponse) = 0;
  // Whether E, raised by this back-end, is of the error kind AErrCode. The only kind
  // is 901: the server cannot be reached, or did not answer in time.
  virtual bool SameError(const std::exception& E, int AErrCode) = 0;
};
using IfxHttpLibPtr = std::shared_ptr<IfxHttpLib>;

// The error kind of SameError for a server that cannot be reached.
constexpr int fxHttpErrServerUnreachable = 901;

// The redirects (301, 302) that the request layer follows for one request.
constexpr int fxHttpMaxRedirects = 4;
inline bool IsHttpRedirect(int AStatus) { return AStatus == 301 || AStatus == 302; }

// The request object. Every GET and POST operation gives true when the final status is
// 200; any other status is no failure here (the last response is given back). Failures
// of the back-end pass through unchanged.
class IfxHttpRequest {
 public:
  static constexpr const char* IID = "{16F6EA72-475D-4870-9463-39D5ED896A04}";
  virtual ~IfxHttpRequest() = default;

  virtual std::string ProxyServer() const = 0;
  virtual void SetProxyServer(const std::string& AValue) = 0;
  virtual std::string ProxyPort() const = 0;
  virtual void SetProxyPort(const std::string& AValue) = 0;
  virtual bool ProxyAutoAuth() const = 0;
  virtual void SetProxyAutoAuth(bool AValue) = 0;
  virtual std::string ProxyUserName() const = 0;
  virtual void SetProxyUserName(const std::string& AValue) = 0;
  virtual std::string ProxyPassword() const = 0;
  virtual void SetProxyPassword(const std::string& AValue) = 0;
  // When not empty, the content type of every request, POSTs included.
  virtual std::string ContentType() const = 0;
  virtual void SetContentType(const std::string& AValue) = 0;
  // The object's own list of name=value lines, sent with every request.
  virtual TfxHttpHeaders& CustomHeaders() = 0;

  virtual bool Get(const std::string& AURL, const std::string& ACookies,
                   IfxHttpResponsePtr& AResponse) = 0;
  // On success AText is the body as text (see ResponseBodyText).
  virtual bool Get(const std::string& AURL, const std::string& ACookies, std::string& AText) = 0;
  virtual bool Get(const std::string& AURL, std::string& AText) = 0;
  // On success the body is written to the file (created or overwritten).
  virtual bool GetToFile(const std::string& AURL, const std::string& AFileName) = 0;
  // Posts bytes as "application/octet-stream".
  virtual bool PostBytes(const std::string& AURL, const std::string& AData,
                         IfxHttpResponsePtr& AResponse, const std::string& ACookies) = 0;
  // Posts form text (UTF-8) as "application/x-www-form-urlencoded;charset=utf-8".
  virtual bool Post(const std::string& AURL, const std::string& AForm,
                    IfxHttpResponsePtr& AResponse, const std::string& ACookies) = 0;
  // As above without cookies sent; on success the body as text and the response's
  // cookies.
  virtual bool Post(const std::string& AURL, const std::string& AForm,
                    std::string& AResponseCookies, std::string& AText) = 0;
  virtual bool Post(const std::string& AURL, const std::string& AForm, std::string& AText) = 0;

  virtual bool SameError(const std::exception& E, int AErrCode) = 0;
  // Reads the user's system proxy; when it names a server, takes its server and port.
  virtual bool UseSystemProxy() = 0;
};
using IfxHttpRequestPtr = std::shared_ptr<IfxHttpRequest>;

class TfxHttpRequest : public IfxHttpRequest {
 public:
  explicit TfxHttpRequest(IfxHttpLibPtr ALib);

  std::string ProxyServer() const override { return FProxyServer; }
  void SetProxyServer(const std::string& AValue) override { FProxyServer = AValue; }
  std::string ProxyPort() const override { return FProxyPort; }
  void SetProxyPort(const std::string& AValue) override { FProxyPort = AValue; }
  bool ProxyAutoAuth() const override { return FProxyAutoAuth; }
  void SetProxyAutoAuth(bool AValue) override { FProxyAutoAuth = AValue; }
  std::string ProxyUserName() const override { return FProxyUserName; }
  void SetProxyUserName(const std::string& AValue) override { FProxyUserName = AValue; }
  std::string ProxyPassword() const override { return FProxyPassword; }
  void SetProxyPassword(const std::string& AValue) override { FProxyPassword = AValue; }
  std::string ContentType() const override { return FContentType; }
  void SetContentType(const std::string& AValue) override { FContentType = AValue; }
  TfxHttpHeaders& CustomHeaders() override { return FCustomHeaders; }

  bool Get(const std::string& AURL, const std::string& ACookies,
           IfxHttpResponsePtr& AResponse) override;
  bool Get(const std::string& AURL, const std::string& ACookies, std::string& AText) override;
  bool Get(const std::string& AURL, std::string& AText) override;
  bool GetToFile(const std::string& AURL, const std::string& AFileName) override;
  bool PostBytes(const std::string& AURL, const std::string& AData, IfxHttpResponsePtr& AResponse,
                 const std::string& ACookies) override;
  bool Post(const std::string& AURL, const std::string& AForm, IfxHttpResponsePtr& AResponse,
            const std::string& ACookies) override;
  bool Post(const std::string& AURL, const std::string& AForm, std::string& AResponseCookies,
            std::string& AText) override;
  bool Post(const std::string& AURL, const std::string& AForm, std::string& AText) override;

  bool SameError(const std::exception& E, int AErrCode) override;
  bool UseSystemProxy() override;

 private:
  // Fills the request with the object's defaults, sends it and follows redirects.
  bool Send(const std::string& AMethod, const std::string& AURL, const std::string& AData,
            const std::string& AContentType, const std::string& ACookies,
            IfxHttpResponsePtr& AResponse);
  void ApplyDefaults(TfxHttpRequestParams& AParams) const;

  IfxHttpLibPtr FLib;
  std::string FProxyServer;
  std::string FProxyPort;
  bool FProxyAutoAuth = false;
  std::string FProxyUserName;
  std::string FProxyPassword;
  std::string FContentType;
  TfxHttpHeaders FCustomHeaders{'='};
};

// A request object over the back-end.
IfxHttpRequestPtr CreateHttpRequest(IfxHttpLibPtr ALib);

// The whole body from its first byte as UTF-8 text: a UTF-8 or UTF-16 byte-order mark
// selects that encoding and is skipped; without one the bytes are in the locale's
// character set (the system's ANSI code page).
std::string ResponseBodyText(IfxHttpResponse& AResponse);
// The same for bytes.
std::string DecodeBodyText(const std::string& ABytes);

// Content types of the two kinds of POST.
inline constexpr const char* fxContentTypeBytes = "application/octet-stream";
inline constexpr const char* fxContentTypeForm = "application/x-www-form-urlencoded;charset=utf-8";
