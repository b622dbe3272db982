// One HTTP/1.1 request as a small server reads it from a connection: request line,
// header lines (names kept as sent), a body sized by Content-Length. Shared by the
// peer server's HTTP front and the recording server of the HTTP tests. Plain
// functions; each connection is read by one thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct THttpRequest {
  std::string Method;   // "POST", ...
  std::string Target;   // "/"
  std::string Version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;

  // The value of the first header of the name (letter case aside); "" when absent.
  std::string Header(std::string_view AName) const;
  // Whether the connection stays open after the answer (the version's default
  // unless the Connection header says otherwise).
  bool KeepAlive() const;
};

// A request that cannot be read as HTTP, or that breaks off; Status is what to
// answer before closing the connection.
class EHttpRequestError : public std::runtime_error {
 public:
  explicit EHttpRequestError(int AStatus) : std::runtime_error("bad HTTP request"), Status(AStatus) {}
  int Status;
};

// Reads the next request of the connection on ASocket from ABuffer (bytes read
// before and not yet used) and the socket, answering "Expect: 100-continue"; false
// when the connection ends (or its read times out) before a request begins. Raises
// EHttpRequestError for a request that is not HTTP/1.x, too large, sent with a
// Transfer-Encoding, or broken off.
bool ReadHttpRequest(int ASocket, std::string& ABuffer, THttpRequest& ARequest);

// The reason phrase of a status code ("OK", "Not Found", ...).
const char* HttpReason(int AStatus);
