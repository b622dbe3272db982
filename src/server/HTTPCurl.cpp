#include "server/HTTPCurl.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "common/NSysUtils.h"
#include "common/Variants.h"
#include "platform/SessionEnd.h"
#include "server/RequestGiveUp.h"

namespace {

// The most that a body is given in advance on the word of its Content-Length.
constexpr uint64_t MaxBodyReserve = 32 * 1024 * 1024;
// How long a transfer may go on before it looks again for the end of the session.
constexpr std::chrono::milliseconds SignalCheckInterval{20};
// libcurl's largest receive buffer.
constexpr long ReceiveBufferSize = 512 * 1024;

// The length that a Content-Length line announces; false for any other line.
bool ContentLength(const std::string& ALine, uint64_t& ALength) {
  const std::string Name = "content-length:";
  if (ALine.size() <= Name.size() || !SameText(ALine.substr(0, Name.size()), Name)) return false;
  std::string Value = Trim(ALine.substr(Name.size()));
  auto [End, Error] = std::from_chars(Value.data(), Value.data() + Value.size(), ALength);
  return Error == std::errc() && End == Value.data() + Value.size();
}

// libcurl's set-up, done once for the process before the first handle: libcurl
// keeps it for the process's life.
void GlobalInit() {
  static const CURLcode Result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (Result != CURLE_OK) throw Exception(std::string("libcurl: ") + curl_easy_strerror(Result));
}

}  // namespace

bool TCurlEasy::Take(TTransfer& ATransfer, uint64_t ABytes) {
  if (ABytes > ATransfer.Limit - ATransfer.Bytes) {
    ATransfer.TooLarge = true;
    return false;
  }
  ATransfer.Bytes += ABytes;
  return true;
}

size_t TCurlEasy::WriteBody(char* AData, size_t ASize, size_t ACount, void* ATransfer) {
  auto& Transfer = *static_cast<TTransfer*>(ATransfer);
  // A count other than the one given stops the transfer.
  if (!Take(Transfer, ASize * ACount)) return 0;
  Transfer.Received->Body.append(AData, ASize * ACount);
  return ASize * ACount;
}

size_t TCurlEasy::WriteHeader(char* AData, size_t ASize, size_t ACount, void* ATransfer) {
  auto& Transfer = *static_cast<TTransfer*>(ATransfer);
  if (!Take(Transfer, ASize * ACount)) return 0;
  TCurlReceived& Received = *Transfer.Received;
  std::string Line(AData, ASize * ACount);
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
  uint64_t Length = 0;
  if (Line.starts_with("HTTP/")) {
    Received = TCurlReceived{};
    Received.StatusLine = Line;
  } else if (!Line.empty()) {
    Received.HeaderText += Line + "\r\n";
    // Room for the body that the line announces, so that it is not moved again and
    // again while it grows; never more than it may grow to.
    if (ContentLength(Line, Length))
      Received.Body.reserve(
          static_cast<size_t>(std::min({Length, Transfer.Limit, MaxBodyReserve})));
  }
  return ASize * ACount;
}

int TCurlEasy::ConnectionReady(void* ATransfer, char*, char*, int, int) {
  static_cast<TTransfer*>(ATransfer)->Connected = true;
  return CURL_PREREQFUNC_OK;
}

int TCurlEasy::Progress(void* ATransfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t AUploaded) {
  auto& Transfer = *static_cast<TTransfer*>(ATransfer);
  // The end of the session must not wait for a slow or silent server, nor an owner
  // that no longer wants the answer. libcurl calls here ten times for a quick
  // answer: the pending signals, a system call, are read once in a while.
  TClock::time_point Now = TClock::now();
  bool CheckSignals = Now >= Transfer.NextSignalCheck;
  if (CheckSignals) Transfer.NextSignalCheck = Now + SignalCheckInterval;
  if ((CheckSignals && SessionEndSignalPending()) || RequestGivenUp()) {
    Transfer.Interrupted = true;
    return 1;
  }
  // Until the connection is ready the connect time-out holds.
  if (!Transfer.Connected) return 0;
  // What came counts as header lines and body pieces were handed over (libcurl's
  // own count leaves the headers out).
  uint64_t Received = Transfer.Bytes;
  Transfer.TimedOut =
      Transfer.Pace.TooSlow(Now, Received + static_cast<uint64_t>(AUploaded), Received);
  return Transfer.TimedOut ? 1 : 0;
}

TCurlEasy::TCurlEasy() {
  GlobalInit();
  FHandle = curl_easy_init();
  if (!FHandle) throw Exception("libcurl: cannot create a transfer handle");
}

TCurlEasy::~TCurlEasy() {
  curl_easy_cleanup(FHandle);
  curl_slist_free_all(FHeaders);
}

void TCurlEasy::Check(CURLcode ACode, CURLoption AOption) const {
  if (ACode != CURLE_OK)
    throw Exception("libcurl option " + std::to_string(AOption) + ": " + curl_easy_strerror(ACode));
}

void TCurlEasy::Set(CURLoption AOption, long AValue) {
  Check(curl_easy_setopt(FHandle, AOption, AValue), AOption);
}

void TCurlEasy::Set(CURLoption AOption, const std::string& AValue) { Set(AOption, AValue.c_str()); }

void TCurlEasy::Set(CURLoption AOption, const char* AValue) {
  Check(curl_easy_setopt(FHandle, AOption, AValue), AOption);
}

void TCurlEasy::Set(CURLoption AOption, const void* AValue) {
  Check(curl_easy_setopt(FHandle, AOption, AValue), AOption);
}

void TCurlEasy::Reset(const TfxHttpLimits& ALimits) {
  curl_easy_reset(FHandle);
  FLimits = ALimits;
  Set(CURLOPT_CONNECTTIMEOUT, ALimits.ConnectTimeout);
  Set(CURLOPT_NOSIGNAL, 1L);
  // A server's Location goes into the next request unchanged: only HTTP and HTTPS
  // may be reached, never a local file or another protocol.
  Set(CURLOPT_PROTOCOLS_STR, "http,https");
  Set(CURLOPT_FOLLOWLOCATION, 0L);
  // Answers of file chunks are larger than libcurl's default receive buffer (16 KiB):
  // a larger one takes them in a few reads instead of one read and one wait per 16 KiB.
  Set(CURLOPT_BUFFERSIZE, ReceiveBufferSize);
  if (const char* Bundle = std::getenv("CURL_CA_BUNDLE"); Bundle && *Bundle)
    Set(CURLOPT_CAINFO, Bundle);
}

void TCurlEasy::SetHeaders(const std::vector<std::string>& ALines) {
  curl_slist* List = nullptr;
  for (const std::string& Line : ALines) {
    curl_slist* Next = curl_slist_append(List, Line.c_str());
    if (!Next) {
      curl_slist_free_all(List);
      throw Exception("libcurl: cannot build the request headers");
    }
    List = Next;
  }
  Set(CURLOPT_HTTPHEADER, static_cast<const void*>(List));
  curl_slist_free_all(FHeaders);
  FHeaders = List;
}

void TCurlEasy::SetBody(const std::string& AData) {
  Check(
      curl_easy_setopt(FHandle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(AData.size())),
      CURLOPT_POSTFIELDSIZE_LARGE);
  Set(CURLOPT_POSTFIELDS, static_cast<const void*>(AData.data()));
}

CURLcode TCurlEasy::Perform(TCurlReceived& AReceived) {
  FErrorBuffer[0] = '\0';
  FTransfer = TTransfer{};
  FTransfer.Received = &AReceived;
  FTransfer.Limit = FLimits.MaxResponseSize;
  FTransfer.Pace = TTransferPace(std::chrono::seconds(FLimits.ReceiveTimeout));
  Set(CURLOPT_ERRORBUFFER, static_cast<const void*>(FErrorBuffer));
  Check(curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &WriteBody), CURLOPT_WRITEFUNCTION);
  Set(CURLOPT_WRITEDATA, static_cast<const void*>(&FTransfer));
  Check(curl_easy_setopt(FHandle, CURLOPT_HEADERFUNCTION, &WriteHeader), CURLOPT_HEADERFUNCTION);
  Set(CURLOPT_HEADERDATA, static_cast<const void*>(&FTransfer));
  Check(curl_easy_setopt(FHandle, CURLOPT_PREREQFUNCTION, &ConnectionReady),
        CURLOPT_PREREQFUNCTION);
  Set(CURLOPT_PREREQDATA, static_cast<const void*>(&FTransfer));
  Check(curl_easy_setopt(FHandle, CURLOPT_XFERINFOFUNCTION, &Progress), CURLOPT_XFERINFOFUNCTION);
  Set(CURLOPT_XFERINFODATA, static_cast<const void*>(&FTransfer));
  Set(CURLOPT_NOPROGRESS, 0L);
  CURLcode Code = curl_easy_perform(FHandle);
  if (FTransfer.Interrupted) throw ERunStopped();
  return FTransfer.TimedOut ? CURLE_OPERATION_TIMEDOUT : Code;
}

std::string TCurlEasy::ErrorText(CURLcode ACode) const {
  return FErrorBuffer[0] ? std::string(FErrorBuffer) : std::string(curl_easy_strerror(ACode));
}

std::string TCurlEasy::FailureText(CURLcode ACode, const std::string& AURL) const {
  if (ACode != CURLE_OPERATION_TIMEDOUT) return ErrorText(ACode);
  return TimeoutText(FTransfer.Connected, FTransfer.Pace.Trickled(), FLimits, AURL);
}

long TCurlEasy::ResponseCode() {
  long Code = 0;
  curl_easy_getinfo(FHandle, CURLINFO_RESPONSE_CODE, &Code);
  return Code;
}

long TCurlEasy::OSErrno() {
  long Errno = 0;
  curl_easy_getinfo(FHandle, CURLINFO_OS_ERRNO, &Errno);
  return Errno;
}

std::vector<std::string> TCurlEasy::CookieNameValues() {
  curl_slist* List = nullptr;
  curl_easy_getinfo(FHandle, CURLINFO_COOKIELIST, &List);
  std::vector<std::string> Result;
  // Each line is a cookie in the Netscape file format: seven fields separated by
  // tabs, the name sixth and the value seventh.
  for (curl_slist* Item = List; Item; Item = Item->next) {
    std::string Line = Item->data;
    size_t Field = 0, Pos = 0;
    while (Field < 5 && Pos != std::string::npos) {
      Pos = Line.find('\t', Pos);
      if (Pos != std::string::npos) ++Pos, ++Field;
    }
    if (Pos == std::string::npos) continue;
    std::string NameValue = Line.substr(Pos);
    size_t Tab = NameValue.find('\t');
    if (Tab != std::string::npos) NameValue[Tab] = '=';
    Result.push_back(NameValue);
  }
  curl_slist_free_all(List);
  return Result;
}

std::string URLHost(const std::string& AURL) {
  CURLU* Url = curl_url();
  if (!Url) return "";
  std::string Result;
  char* Host = nullptr;
  if (curl_url_set(Url, CURLUPART_URL, AURL.c_str(), 0) == CURLUE_OK &&
      curl_url_get(Url, CURLUPART_HOST, &Host, 0) == CURLUE_OK) {
    Result = Host;
    curl_free(Host);
  }
  curl_url_cleanup(Url);
  return Result;
}
