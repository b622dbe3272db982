#include "server/WinHttpTransfer.h"

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/Base64.h"
#include "platform/SessionEnd.h"
#include "platform/SysExceptions.h"
#include "platform/WideText.h"
#include "server/HTTPRequestLines.h"
#include "server/RequestGiveUp.h"
#include "server/TransferPace.h"

namespace {

using TClock = std::chrono::steady_clock;
// How often a waiting request looks at its time-outs and at the give-up flags.
constexpr std::chrono::milliseconds WaitSlice{100};
// The most that one read takes at a time.
constexpr DWORD ReadBlock = 512 * 1024;
constexpr DWORD CallbackEvents = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                 WINHTTP_CALLBACK_FLAG_HANDLES |
                                 WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER |
                                 WINHTTP_CALLBACK_FLAG_SEND_REQUEST;

// What the status callback of one request handle shares with the waiting thread. The
// handle holds a reference of its own until WinHTTP closes it, so that the bytes being
// sent and the read buffer stay valid for WinHTTP however early the waiter leaves.
struct TRequestState {
  std::mutex Lock;
  std::condition_variable Changed;
  bool StepDone = false;    // guarded by Lock, as are the fields below
  DWORD Error = 0;          // of the step, 0 when it succeeded
  DWORD Count = 0;          // bytes available or read by the step
  bool Connected = false;   // a connection to the server (or proxy) is ready
  uint64_t Sent = 0;        // request bytes sent
  std::string Body;         // the request body while WinHTTP sends it
  std::vector<char> Buffer;  // the read buffer
};
using TStatePtr = std::shared_ptr<TRequestState>;

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR AContext, DWORD AStatus, LPVOID AInfo,
                             DWORD AInfoLength) {
  auto* Holder = reinterpret_cast<TStatePtr*>(AContext);
  if (!Holder) return;
  if (AStatus == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete Holder;  // the handle's reference
    return;
  }
  TRequestState& State = **Holder;
  std::lock_guard<std::mutex> Guard(State.Lock);
  switch (AStatus) {
    case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
      // A kept-alive connection reports no new connection, only the sending.
      State.Connected = true;
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT:
      if (AInfo) State.Sent += *static_cast<DWORD*>(AInfo);
      return;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      State.Count = *static_cast<DWORD*>(AInfo);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      State.Count = AInfoLength;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      State.Error = static_cast<WINHTTP_ASYNC_RESULT*>(AInfo)->dwError;
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      break;
    default:
      return;
  }
  State.StepDone = true;
  State.Changed.notify_all();
}

// A WinHTTP handle closed when it goes.
class THandle {
 public:
  explicit THandle(HINTERNET AHandle = nullptr) : FHandle(AHandle) {}
  ~THandle() {
    if (FHandle) WinHttpCloseHandle(FHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HINTERNET Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }

 private:
  HINTERNET FHandle;
};

// The parts of a URL that WinHTTP takes apart; false (GetLastError) for a URL that
// is not HTTP or HTTPS.
struct TUrlParts {
  std::wstring Host;
  std::wstring PathAndQuery;
  INTERNET_PORT Port = 0;
  bool Secure = false;
};

bool CrackUrl(const std::string& AURL, TUrlParts& AParts) {
  std::wstring Url = Utf8ToWide(AURL);
  URL_COMPONENTS Parts{};
  Parts.dwStructSize = sizeof Parts;
  Parts.dwHostNameLength = static_cast<DWORD>(-1);
  Parts.dwUrlPathLength = static_cast<DWORD>(-1);
  Parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(Url.c_str(), static_cast<DWORD>(Url.size()), 0, &Parts)) return false;
  if (Parts.nScheme != INTERNET_SCHEME_HTTP && Parts.nScheme != INTERNET_SCHEME_HTTPS) {
    SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    return false;
  }
  AParts.Host.assign(Parts.lpszHostName, Parts.dwHostNameLength);
  // The query follows the path in the URL text.
  if (Parts.lpszUrlPath)
    AParts.PathAndQuery.assign(Parts.lpszUrlPath, Parts.dwUrlPathLength + Parts.dwExtraInfoLength);
  // A fragment is the client's own and never goes to the server.
  AParts.PathAndQuery = AParts.PathAndQuery.substr(0, AParts.PathAndQuery.find(L'#'));
  if (AParts.PathAndQuery.empty()) AParts.PathAndQuery = L"/";
  AParts.Port = Parts.nPort;
  AParts.Secure = Parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// One request on its handle: its set-up, its steps and how it ended.
class TRequestRun {
 public:
  TRequestRun(HINTERNET ARequest, bool ASecure, const TfxHttpLimits& ALimits)
      : FRequest(ARequest),
        FSecure(ASecure),
        FLimits(ALimits),
        FPace(std::chrono::seconds(ALimits.ReceiveTimeout)),
        FStart(TClock::now()) {}

  // The callback, the options, the headers and the proxy; false when WinHTTP
  // refused one (Outcome says which error).
  bool Setup(const TWinHttpRequest& ARequest);
  // Sends the request and reads the answer (a second time with the proxy's logon
  // when the proxy asks for one).
  bool Exchange(const TWinHttpRequest& ARequest, TWinHttpReceived& AReceived);
  const TWinHttpOutcome& Outcome() const { return FOutcome; }

 private:
  bool Fail(DWORD AError);
  bool SetOption(DWORD AOption, DWORD AValue);
  bool AddHeaders(const TWinHttpRequest& ARequest);
  bool SetProxy(const TWinHttpRequest& ARequest);
  bool Send(const TWinHttpRequest& ARequest);
  bool ReadHeaders(TWinHttpReceived& AReceived);
  bool ReadBody(std::string& ABody);
  // After a 407: the proxy's logon for the next round; false when there is none.
  bool ChooseProxyLogon(const TWinHttpRequest& ARequest);
  // Starts one asynchronous step and waits for its end in slices.
  bool Step(const std::function<BOOL()>& AStart);
  bool WaitStep();
  // Whether the answer, grown by ABytes, has passed the size limit.
  bool PassesLimit(uint64_t ABytes);

  HINTERNET FRequest;
  bool FSecure;  // an HTTPS request
  TfxHttpLimits FLimits;
  TStatePtr FState = std::make_shared<TRequestState>();
  TTransferPace FPace;
  TClock::time_point FStart;
  uint64_t FReceived = 0;  // bytes of the answer, headers and body
  TWinHttpOutcome FOutcome;
};

// WinHTTP's code for a socket error that WinHTTP passed on as it came (Wine does):
// callers see the codes of WinHTTP only.
DWORD WinHttpCode(DWORD AError) {
  switch (AError) {
    case 0:
      return ERROR_WINHTTP_INTERNAL_ERROR;
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case ERROR_NETNAME_DELETED:
      return ERROR_WINHTTP_CONNECTION_ERROR;
    case WSAETIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    default:
      return AError;
  }
}

bool TRequestRun::Fail(DWORD AError) {
  FOutcome.Error = WinHttpCode(AError);
  std::lock_guard<std::mutex> Guard(FState->Lock);
  FOutcome.Connected = FOutcome.Connected || FState->Connected;
  return false;
}

bool TRequestRun::SetOption(DWORD AOption, DWORD AValue) {
  return WinHttpSetOption(FRequest, AOption, &AValue, sizeof AValue) || Fail(GetLastError());
}

bool TRequestRun::Setup(const TWinHttpRequest& ARequest) {
  if (WinHttpSetStatusCallback(FRequest, StatusCallback, CallbackEvents, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK)
    return Fail(GetLastError());
  auto* Holder = new TStatePtr(FState);
  DWORD_PTR Context = reinterpret_cast<DWORD_PTR>(Holder);
  if (!WinHttpSetOption(FRequest, WINHTTP_OPTION_CONTEXT_VALUE, &Context, sizeof Context)) {
    delete Holder;  // no callback will ever see it
    return Fail(GetLastError());
  }
  auto Ms = [](long ASeconds) { return static_cast<int>(std::max(ASeconds, 1L) * 1000); };
  // WinHTTP's own time-outs back up the watch of the waiting thread.
  if (!WinHttpSetTimeouts(FRequest, Ms(FLimits.ConnectTimeout), Ms(FLimits.ConnectTimeout),
                          Ms(FLimits.ReceiveTimeout), Ms(FLimits.ReceiveTimeout)))
    return Fail(GetLastError());
  // A redirect comes back as the answer; cookies are the back-end's own business.
  return SetOption(WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER) &&
         SetOption(WINHTTP_OPTION_DISABLE_FEATURE,
                   WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS |
                       (ARequest.KeepAlive ? 0 : WINHTTP_DISABLE_KEEP_ALIVE)) &&
         AddHeaders(ARequest) && SetProxy(ARequest);
}

bool TRequestRun::AddHeaders(const TWinHttpRequest& ARequest) {
  std::string Text;
  for (const std::string& Line : ARequest.HeaderLines) {
    // A line break would end the header early and start another.
    if (Line.find_first_of("\r\n") != std::string::npos)
      throw EArgumentException("HTTP header line holds a line break: " + Line);
    Text += Line + "\r\n";
  }
  if (Text.empty()) return true;
  std::wstring Wide = Utf8ToWide(Text);
  return WinHttpAddRequestHeaders(FRequest, Wide.c_str(), static_cast<DWORD>(Wide.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) ||
         Fail(GetLastError());
}

bool TRequestRun::SetProxy(const TWinHttpRequest& ARequest) {
  // The proxy itself is the session's.
  if (ARequest.ProxyServer.empty()) return true;
  if (ARequest.ProxyAutoAuth)
    return SetOption(WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW);
  if (!ARequest.ProxyBasicFirst || ARequest.ProxyUserName.empty()) return true;
  // WinHTTP sends credentials only once the proxy asked for them: the header goes
  // with the first request instead. A request in a tunnel (HTTPS) would carry it to
  // the server, so that one waits for the proxy's question.
  if (!FSecure) {
    std::wstring Line = Utf8ToWide(
        "Proxy-Authorization: Basic " +
        EncodeBase64(ARequest.ProxyUserName + ":" + ARequest.ProxyPassword) + "\r\n");
    return WinHttpAddRequestHeaders(FRequest, Line.c_str(), static_cast<DWORD>(Line.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) ||
           Fail(GetLastError());
  }
  std::wstring User = Utf8ToWide(ARequest.ProxyUserName);
  std::wstring Password = Utf8ToWide(ARequest.ProxyPassword);
  return WinHttpSetCredentials(FRequest, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                               User.c_str(), Password.c_str(), nullptr) ||
         Fail(GetLastError());
}

bool TRequestRun::WaitStep() {
  std::unique_lock<std::mutex> Guard(FState->Lock);
  while (!FState->Changed.wait_for(Guard, WaitSlice, [&] { return FState->StepDone; })) {
    // The end of the session must not wait for a slow or silent server, nor an owner
    // that no longer wants the answer.
    if (SessionEndSignalPending() || RequestGivenUp()) throw ERunStopped();
    TClock::time_point Now = TClock::now();
    if (!FState->Connected) {
      if (Now - FStart < std::chrono::seconds(FLimits.ConnectTimeout)) continue;
      FOutcome.Error = ERROR_WINHTTP_TIMEOUT;
      return false;
    }
    if (FPace.TooSlow(Now, FState->Sent + FReceived, FReceived)) {
      FOutcome = TWinHttpOutcome{ERROR_WINHTTP_TIMEOUT, true, FPace.Trickled(), false};
      return false;
    }
  }
  FOutcome.Connected = FState->Connected;
  if (FState->Error == 0) return true;
  FOutcome.Error = WinHttpCode(FState->Error);
  return false;
}

bool TRequestRun::Step(const std::function<BOOL()>& AStart) {
  if (SessionEndSignalPending() || RequestGivenUp()) throw ERunStopped();
  {
    std::lock_guard<std::mutex> Guard(FState->Lock);
    FState->StepDone = false;
    FState->Error = 0;
    FState->Count = 0;
  }
  if (!AStart()) return Fail(GetLastError());
  return WaitStep();
}

bool TRequestRun::PassesLimit(uint64_t ABytes) {
  FReceived += ABytes;
  FOutcome.TooLarge = FReceived > FLimits.MaxResponseSize;
  return FOutcome.TooLarge;
}

bool TRequestRun::Send(const TWinHttpRequest& ARequest) {
  FState->Body = ARequest.Body;
  DWORD Size = static_cast<DWORD>(FState->Body.size());
  void* Data = Size ? FState->Body.data() : nullptr;
  return Step([&] {
    return WinHttpSendRequest(FRequest, WINHTTP_NO_ADDITIONAL_HEADERS, 0, Data, Size, Size, 0);
  }) && Step([&] { return WinHttpReceiveResponse(FRequest, nullptr); });
}

bool TRequestRun::ReadHeaders(TWinHttpReceived& AReceived) {
  DWORD Status = 0, Size = sizeof Status;
  if (!WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &Status, &Size, WINHTTP_NO_HEADER_INDEX))
    return Fail(GetLastError());
  Size = 0;
  WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      nullptr, &Size, WINHTTP_NO_HEADER_INDEX);
  std::wstring Raw(Size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(FRequest, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           Raw.data(), &Size, WINHTTP_NO_HEADER_INDEX))
    return Fail(GetLastError());
  Raw.resize(Size / sizeof(wchar_t));
  std::string Text = WideToUtf8(Raw);
  if (PassesLimit(Text.size())) return false;
  size_t LineEnd = Text.find("\r\n");
  AReceived = TWinHttpReceived{};
  AReceived.Status = static_cast<int>(Status);
  AReceived.StatusLine = Text.substr(0, LineEnd);
  if (LineEnd != std::string::npos) AReceived.HeaderText = Text.substr(LineEnd + 2);
  // The raw text ends with the empty line after the headers.
  while (AReceived.HeaderText.ends_with("\r\n\r\n")) AReceived.HeaderText.resize(AReceived.HeaderText.size() - 2);
  if (AReceived.HeaderText == "\r\n") AReceived.HeaderText.clear();
  return true;
}

bool TRequestRun::ReadBody(std::string& ABody) {
  FState->Buffer.resize(ReadBlock);
  for (;;) {
    if (!Step([&] { return WinHttpQueryDataAvailable(FRequest, nullptr); })) return false;
    DWORD Available = FState->Count;
    if (Available == 0) return true;
    // Never more than one byte past the limit.
    uint64_t Room = FLimits.MaxResponseSize - std::min(FReceived, FLimits.MaxResponseSize) + 1;
    DWORD Wanted = static_cast<DWORD>(std::min<uint64_t>({Available, ReadBlock, Room}));
    if (!Step([&] { return WinHttpReadData(FRequest, FState->Buffer.data(), Wanted, nullptr); }))
      return false;
    DWORD Read = FState->Count;
    if (Read == 0) return true;
    ABody.append(FState->Buffer.data(), Read);
    if (PassesLimit(Read)) return false;
  }
}

bool TRequestRun::ChooseProxyLogon(const TWinHttpRequest& ARequest) {
  DWORD Supported = 0, First = 0, Target = 0;
  if (!WinHttpQueryAuthSchemes(FRequest, &Supported, &First, &Target)) return false;
  // The user's own logon goes with the integrated schemes only; given credentials go
  // with the strongest scheme that the proxy offers.
  const DWORD Order[] = {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM,
                         WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_BASIC};
  for (DWORD Scheme : Order) {
    if (!(Supported & Scheme)) continue;
    if (ARequest.ProxyAutoAuth) {
      if (Scheme != WINHTTP_AUTH_SCHEME_NEGOTIATE && Scheme != WINHTTP_AUTH_SCHEME_NTLM) continue;
      return WinHttpSetCredentials(FRequest, WINHTTP_AUTH_TARGET_PROXY, Scheme, nullptr, nullptr,
                                   nullptr);
    }
    std::wstring User = Utf8ToWide(ARequest.ProxyUserName);
    std::wstring Password = Utf8ToWide(ARequest.ProxyPassword);
    return WinHttpSetCredentials(FRequest, WINHTTP_AUTH_TARGET_PROXY, Scheme, User.c_str(),
                                 Password.c_str(), nullptr);
  }
  return false;
}

bool TRequestRun::Exchange(const TWinHttpRequest& ARequest, TWinHttpReceived& AReceived) {
  if (!Send(ARequest) || !ReadHeaders(AReceived)) return false;
  bool CanLogOn = ARequest.ProxyAutoAuth ||
                  (!ARequest.ProxyBasicFirst && !ARequest.ProxyUserName.empty());
  if (AReceived.Status == 407 && !ARequest.ProxyServer.empty() && CanLogOn &&
      ChooseProxyLogon(ARequest)) {
    FReceived = 0;
    if (!Send(ARequest) || !ReadHeaders(AReceived)) return false;
  }
  return ReadBody(AReceived.Body);
}

}  // namespace

std::string ProxyText(const TWinHttpRequest& ARequest) {
  if (ARequest.ProxyServer.empty()) return "";
  std::string Host = ARequest.ProxyServer;
  // An IPv6 address needs its brackets before the port.
  if (Host.find(':') != std::string::npos && !Host.starts_with('[')) Host = "[" + Host + "]";
  return Host + ":" + std::to_string(ARequest.ProxyPort);
}

TWinHttpSession::TWinHttpSession(const std::string& AProxy) : FProxy(AProxy) {
  std::wstring Proxy = Utf8ToWide(AProxy);
  // Every host goes through the proxy, the local ones too.
  FSession = AProxy.empty()
                 ? WinHttpOpen(L"Updater", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)
                 : WinHttpOpen(L"Updater", WINHTTP_ACCESS_TYPE_NAMED_PROXY, Proxy.c_str(),
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (!FSession) {
    DWORD Error = GetLastError();
    throw EOleSysError(static_cast<int>(HRESULT_FROM_WIN32(Error)), WinHttpErrorText(Error));
  }
}

TWinHttpSession::~TWinHttpSession() { WinHttpCloseHandle(FSession); }

TWinHttpOutcome TWinHttpSession::Perform(const TWinHttpRequest& ARequest,
                                         const TfxHttpLimits& ALimits,
                                         TWinHttpReceived& AReceived) {
  TUrlParts Url;
  if (!CrackUrl(ARequest.URL, Url)) return TWinHttpOutcome{GetLastError(), false, false, false};
  THandle Connect(WinHttpConnect(FSession, Url.Host.c_str(), Url.Port, 0));
  if (!Connect) return TWinHttpOutcome{GetLastError(), false, false, false};
  const wchar_t* AnyType[] = {L"*/*", nullptr};
  THandle Request(WinHttpOpenRequest(Connect.Get(), Utf8ToWide(ARequest.Method).c_str(),
                                     Url.PathAndQuery.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     ARequest.AcceptAnything ? AnyType : WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     Url.Secure ? WINHTTP_FLAG_SECURE : 0));
  if (!Request) return TWinHttpOutcome{GetLastError(), false, false, false};
  TRequestRun Run(Request.Get(), Url.Secure, ALimits);
  if (Run.Setup(ARequest)) Run.Exchange(ARequest, AReceived);
  return Run.Outcome();
}

std::string WinHttpErrorText(unsigned long AError) {
  wchar_t* Text = nullptr;
  DWORD Length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), AError, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string Result = Length ? WideToUtf8(std::wstring(Text, Length)) : "";
  if (Text) LocalFree(Text);
  while (!Result.empty() && (Result.back() == '\n' || Result.back() == '\r' || Result.back() == ' '))
    Result.pop_back();
  return Result.empty() ? "Ошибка WinHTTP " + std::to_string(AError) : Result;
}

std::string WinHttpFailureText(const TWinHttpOutcome& AOutcome, const TfxHttpLimits& ALimits,
                               const std::string& AURL) {
  if (AOutcome.Error == ERROR_WINHTTP_TIMEOUT)
    return TimeoutText(AOutcome.Connected, AOutcome.Trickled, ALimits, AURL);
  return WinHttpErrorText(AOutcome.Error) + ": " + AURL;
}
