// TCurlEasy, one libcurl easy handle with the header list of its current request and
// what its transfer received (status line, headers, body) within the request limits
// (time-outs, answer size); the URL host helper of the cookies. A TCurlEasy is
// owned by one back-end object and used by one thread at a time; a handle keeps its
// connection open between transfers.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/SysExceptions.h"
#include "server/HTTPClient.h"
#include "server/HTTPHeaders.h"
#include "server/HTTPRequestLines.h"
#include "server/TransferPace.h"

// What one transfer received. Only the last response counts: a new status line (after
// a 100 Continue, a proxy's answer to CONNECT, a proxy authentication round) starts
// the record afresh.
struct TCurlReceived {
  std::string StatusLine;  // "HTTP/1.1 200 OK", without the line end
  std::string HeaderText;  // the header lines after it, each ended by CR LF
  std::string Body;
};

class TCurlEasy {
 public:
  // Raises Exception when libcurl cannot make a handle.
  TCurlEasy();
  ~TCurlEasy();
  TCurlEasy(const TCurlEasy&) = delete;
  TCurlEasy& operator=(const TCurlEasy&) = delete;

  // Puts every option back to its default, then sets the ones that every request
  // needs: no signals (threads), HTTP and HTTPS only (a Location may name any URL),
  // no redirects followed, the CA bundle of CURL_CA_BUNDLE when set, and the limits:
  // the connect time-out, the receive time-out (less than one byte a second over
  // that time), the answer size. Open connections and cookies stay.
  void Reset(const TfxHttpLimits& ALimits);
  void Set(CURLoption AOption, long AValue);
  void Set(CURLoption AOption, const std::string& AValue);
  void Set(CURLoption AOption, const char* AValue);
  void Set(CURLoption AOption, const void* AValue);
  // The request headers, each "Name: value" ("Name:" takes away one that libcurl
  // would add). The list stays alive until the next call or the handle's end.
  void SetHeaders(const std::vector<std::string>& ALines);
  // Sets URLData as the body (POSTFIELDS; the bytes must stay alive during Perform).
  void SetBody(const std::string& AData);

  // Runs the transfer; gives libcurl's result code (CURLE_OPERATION_TIMEDOUT for
  // either time-out). AReceived is filled as far as the transfer got. Raises
  // ERunStopped when it gave up because a signal that ends the session came, or
  // because the thread's requests were given up (RequestGiveUp.h).
  CURLcode Perform(TCurlReceived& AReceived);
  // Whether the last Perform was stopped because the answer passed MaxResponseSize
  // (its result is then CURLE_WRITE_ERROR).
  bool ResponseTooLarge() const { return FTransfer.TooLarge; }
  // Whether the last Perform had its connection (made or reused) when it ended, so
  // that a time-out was one of the answer, not of the connect.
  bool Connected() const { return FTransfer.Connected; }
  // The message of a failed Perform: a time-out in Russian, saying what did not
  // come in time (the connection, any answer, an answer faster than a byte a
  // second) and naming the URL; otherwise ErrorText.
  std::string FailureText(CURLcode ACode, const std::string& AURL) const;
  // The message of the last failed Perform: libcurl's detailed text when it gave one.
  std::string ErrorText(CURLcode ACode) const;
  long ResponseCode();
  // The system's error number of the last failed connect, send or receive (errno).
  long OSErrno();
  // The cookies of the handle's cookie engine, "name=value" each, in its order.
  std::vector<std::string> CookieNameValues();

 private:
  void Check(CURLcode ACode, CURLoption AOption) const;

  using TClock = std::chrono::steady_clock;
  // What the callbacks of one transfer share.
  struct TTransfer {
    TCurlReceived* Received = nullptr;
    uint64_t Limit = 0;  // bytes of headers and body
    uint64_t Bytes = 0;  // taken so far
    bool TooLarge = false;
    bool Connected = false;
    bool TimedOut = false;     // stopped by the receive time-out
    bool Interrupted = false;  // given up because the session is ending
    TTransferPace Pace;
    TClock::time_point NextSignalCheck;  // the pending signals are not read before
  };
  static size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* ATransfer);
  static size_t WriteHeader(char* AData, size_t ASize, size_t ACount, void* ATransfer);
  static int ConnectionReady(void* ATransfer, char*, char*, int, int);
  // libcurl's progress call (about once a second while nothing moves): non-zero
  // stops the transfer when the session is ending or the thread's requests are
  // given up, or when less than a byte a second moved over the time-out.
  static int Progress(void* ATransfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t AUploaded);
  // Counts the bytes against the limit; false (and TooLarge) when they pass it.
  static bool Take(TTransfer& ATransfer, uint64_t ABytes);

  CURL* FHandle;
  curl_slist* FHeaders = nullptr;
  char FErrorBuffer[CURL_ERROR_SIZE] = {};
  TfxHttpLimits FLimits;
  TTransfer FTransfer;
};

// The host of an HTTP URL; "" when the URL cannot be parsed.
std::string URLHost(const std::string& AURL);

