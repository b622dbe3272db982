// One HTTP request over WinHTTP (the Windows build's transport). The request runs in
// WinHTTP's asynchronous mode while the calling thread waits for each step in short
// slices, so that the request keeps to its limits (the connect time-out, the receive
// time-out of less than a byte a second, the answer size) and is given up within a
// fraction of a second when the user's session ends or the thread's requests are
// given up (RequestGiveUp.h). A TWinHttpSession owns one WinHTTP session handle, which
// keeps its connections alive for the next request; one request at a time per session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/HTTPClient.h"

// What one request sends.
struct TWinHttpRequest {
  std::string Method;  // sent as written
  std::string URL;     // http:// or https:// only
  std::string Body;
  std::vector<std::string> HeaderLines;  // "Name: value" each
  bool AcceptAnything = false;           // an "Accept: */*" line
  // False: the connection closes after the answer instead of serving the next
  // request.
  bool KeepAlive = true;
  // The proxy ("" for none; the session's, see ProxyText) and its logon: the user's
  // own (ProxyAutoAuth), or the name and password in Basic with the first request
  // (ProxyBasicFirst) or in the scheme that the proxy asks for.
  std::string ProxyServer;
  long ProxyPort = 80;
  bool ProxyAutoAuth = false;
  bool ProxyBasicFirst = false;
  std::string ProxyUserName;
  std::string ProxyPassword;
};

// What one request received: the last response's status line, its header lines
// (each ended by CR LF) and its body.
struct TWinHttpReceived {
  int Status = 0;
  std::string StatusLine;
  std::string HeaderText;
  std::string Body;
};

// How a request ended. Error is 0 on success, else the WinHTTP (Win32) error code;
// ERROR_WINHTTP_TIMEOUT for either time-out, with Connected and Trickled saying
// which; TooLarge when the answer passed the size limit.
struct TWinHttpOutcome {
  unsigned long Error = 0;
  bool Connected = false;
  bool Trickled = false;
  bool TooLarge = false;
};

class TWinHttpSession {
 public:
  // A session that reaches servers through the proxy ("" for none; ProxyText of the
  // request). Raises EOleSysError when WinHTTP cannot open a session.
  explicit TWinHttpSession(const std::string& AProxy);
  // Connections still open are closed.
  ~TWinHttpSession();
  TWinHttpSession(const TWinHttpSession&) = delete;
  TWinHttpSession& operator=(const TWinHttpSession&) = delete;

  // Sends the request within the limits and fills AReceived as far as it got.
  // Raises ERunStopped when it was given up.
  TWinHttpOutcome Perform(const TWinHttpRequest& ARequest, const TfxHttpLimits& ALimits,
                          TWinHttpReceived& AReceived);
  const std::string& Proxy() const { return FProxy; }

 private:
  std::string FProxy;
  void* FSession;  // HINTERNET
};

// The proxy of a request as a session takes it: "host:port", "" for none.
std::string ProxyText(const TWinHttpRequest& ARequest);

// The system's text of a WinHTTP error code, with the code when it has none.
std::string WinHttpErrorText(unsigned long AError);
// The message of a failed request: the time-out texts of the back-ends, the size
// limit, or the error's text with the URL.
std::string WinHttpFailureText(const TWinHttpOutcome& AOutcome, const TfxHttpLimits& ALimits,
                               const std::string& AURL);
