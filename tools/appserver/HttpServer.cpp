#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/SysExceptions.h"

namespace {

constexpr size_t MaxHeaderBytes = 64 * 1024;
constexpr size_t MaxBodyBytes = 256 * 1024 * 1024;
constexpr int IdleSeconds = 5;

// A request that cannot be read as HTTP: answered with the status, then the
// connection closes.
struct TBadHttp {
  int Status;
};

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

bool ContainsToken(std::string_view AList, std::string_view AToken) {
  size_t Start = 0;
  while (Start <= AList.size()) {
    size_t End = std::min(AList.find(',', Start), AList.size());
    std::string_view Item = AList.substr(Start, End - Start);
    while (!Item.empty() && (Item.front() == ' ' || Item.front() == '\t')) Item.remove_prefix(1);
    while (!Item.empty() && (Item.back() == ' ' || Item.back() == '\t')) Item.remove_suffix(1);
    if (SameTextAscii(Item, AToken)) return true;
    Start = End + 1;
  }
  return false;
}

std::string_view Trimmed(std::string_view AText) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t')) AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t' || AText.back() == '\r')) AText.remove_suffix(1);
  return AText;
}

// Reads more bytes onto the buffer; false at the end of the stream, a time-out or
// an error.
bool ReceiveMore(int ASocket, std::string& ABuffer) {
  char Block[64 * 1024];
  for (;;) {
    ssize_t Got = recv(ASocket, Block, sizeof Block, 0);
    if (Got > 0) {
      ABuffer.append(Block, static_cast<size_t>(Got));
      return true;
    }
    if (Got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool SendAll(int ASocket, iovec* AParts, int ACount) {
  while (ACount > 0) {
    msghdr Message{};
    Message.msg_iov = AParts;
    Message.msg_iovlen = static_cast<size_t>(ACount);
    ssize_t Sent = sendmsg(ASocket, &Message, MSG_NOSIGNAL);
    if (Sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto Left = static_cast<size_t>(Sent);
    while (ACount > 0 && Left >= AParts->iov_len) {
      Left -= AParts->iov_len;
      ++AParts;
      --ACount;
    }
    if (ACount > 0) {
      AParts->iov_base = static_cast<char*>(AParts->iov_base) + Left;
      AParts->iov_len -= Left;
    }
  }
  return true;
}

bool SendText(int ASocket, const std::string& AText) {
  iovec Part{const_cast<char*>(AText.data()), AText.size()};
  return SendAll(ASocket, &Part, 1);
}

void ParseHead(std::string_view AHead, THttpRequest& ARequest) {
  size_t LineEnd = AHead.find("\r\n");
  std::string_view Line = AHead.substr(0, LineEnd);
  size_t First = Line.find(' '), Second = Line.rfind(' ');
  if (First == std::string_view::npos || Second == First) throw TBadHttp{400};
  ARequest.Method = Line.substr(0, First);
  ARequest.Target = Line.substr(First + 1, Second - First - 1);
  ARequest.Version = Line.substr(Second + 1);
  if (!ARequest.Version.starts_with("HTTP/1.")) throw TBadHttp{505};
  while (LineEnd != std::string_view::npos && LineEnd + 2 < AHead.size()) {
    size_t Start = LineEnd + 2;
    LineEnd = AHead.find("\r\n", Start);
    Line = AHead.substr(Start, LineEnd == std::string_view::npos ? std::string_view::npos : LineEnd - Start);
    if (Line.empty()) continue;
    size_t Colon = Line.find(':');
    if (Colon == std::string_view::npos || Colon == 0) throw TBadHttp{400};
    ARequest.Headers.emplace_back(std::string(Line.substr(0, Colon)), std::string(Trimmed(Line.substr(Colon + 1))));
  }
}

size_t BodyLength(const THttpRequest& ARequest) {
  if (!ARequest.Header("Transfer-Encoding").empty()) throw TBadHttp{501};
  std::string Text = ARequest.Header("Content-Length");
  if (Text.empty()) return 0;
  size_t Length = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Length);
  if (Error != std::errc() || End != Text.data() + Text.size()) throw TBadHttp{400};
  if (Length > MaxBodyBytes) throw TBadHttp{413};
  return Length;
}

// Reads the next request of the connection from the buffer and the socket; false
// when the connection ends (or stays idle too long) before one begins. Raises
// TBadHttp for a request that is not HTTP, or that breaks off.
bool ReadRequest(int ASocket, std::string& ABuffer, THttpRequest& ARequest) {
  size_t HeadEnd;
  while ((HeadEnd = ABuffer.find("\r\n\r\n")) == std::string::npos) {
    if (ABuffer.size() > MaxHeaderBytes) throw TBadHttp{431};
    if (!ReceiveMore(ASocket, ABuffer)) {
      if (ABuffer.empty()) return false;
      throw TBadHttp{400};
    }
  }
  ARequest = THttpRequest{};
  ParseHead(std::string_view(ABuffer).substr(0, HeadEnd), ARequest);
  size_t Length = BodyLength(ARequest);
  size_t BodyStart = HeadEnd + 4;
  if (ABuffer.size() - BodyStart < Length && ContainsToken(ARequest.Header("Expect"), "100-continue"))
    SendText(ASocket, "HTTP/1.1 100 Continue\r\n\r\n");
  ABuffer.reserve(BodyStart + Length);
  while (ABuffer.size() - BodyStart < Length)
    if (!ReceiveMore(ASocket, ABuffer)) throw TBadHttp{400};
  ARequest.Body.assign(ABuffer, BodyStart, Length);
  ABuffer.erase(0, BodyStart + Length);
  return true;
}

bool SendResponse(int ASocket, THttpResponse& AResponse, bool AKeepAlive) {
  std::string Head = "HTTP/1.1 " + std::to_string(AResponse.Status) + " " + HttpReason(AResponse.Status) + "\r\n";
  if (!AResponse.ContentType.empty()) Head += "Content-Type: " + AResponse.ContentType + "\r\n";
  Head += "Content-Length: " + std::to_string(AResponse.Body.size()) + "\r\n";
  Head += AKeepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  iovec Parts[2] = {{Head.data(), Head.size()}, {AResponse.Body.data(), AResponse.Body.size()}};
  return SendAll(ASocket, Parts, AResponse.Body.empty() ? 1 : 2);
}

}  // namespace

std::string THttpRequest::Header(std::string_view AName) const {
  for (const auto& [Name, Value] : Headers)
    if (SameTextAscii(Name, AName)) return Value;
  return {};
}

bool THttpRequest::KeepAlive() const {
  std::string Connection = Header("Connection");
  if (ContainsToken(Connection, "close")) return false;
  return Version != "HTTP/1.0" || ContainsToken(Connection, "keep-alive");
}

const char* HttpReason(int AStatus) {
  switch (AStatus) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

THttpServer::THttpServer(THandler AHandler) : FHandler(std::move(AHandler)) {}

THttpServer::~THttpServer() {
  Stop();
  std::unique_lock<std::mutex> Guard(FLock);
  FEnded.wait(Guard, [this] { return FRunning == 0; });
  Guard.unlock();
  if (FListen >= 0) close(FListen);
}

int THttpServer::Bind(int APort) {
  FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListen < 0) throw Exception(std::string("socket: ") + std::strerror(errno));
  int One = 1;
  setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(FListen, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 || listen(FListen, 64) != 0)
    throw Exception("cannot listen on 127.0.0.1:" + std::to_string(APort) + ": " + std::strerror(errno));
  socklen_t Size = sizeof Address;
  getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Size);
  return ntohs(Address.sin_port);
}

void THttpServer::Serve() {
  for (;;) {
    int Socket = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    std::unique_lock<std::mutex> Guard(FLock);
    if (FStopping) {
      if (Socket >= 0) close(Socket);
      break;
    }
    if (Socket < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: wait for connections to end rather than spin.
        FEnded.wait_for(Guard, std::chrono::milliseconds(50));
        continue;
      }
      break;
    }
    FConnections.insert(Socket);
    ++FRunning;
    std::thread([this, Socket] { ServeConnection(Socket); }).detach();
  }
  std::unique_lock<std::mutex> Guard(FLock);
  FEnded.wait(Guard, [this] { return FRunning == 0; });
}

void THttpServer::Stop() {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FStopping) return;
  FStopping = true;
  // Wakes accept and every connection's read; the threads then end by themselves.
  if (FListen >= 0) shutdown(FListen, SHUT_RDWR);
  for (int Socket : FConnections) shutdown(Socket, SHUT_RDWR);
}

void THttpServer::Forget(int ASocket) {
  std::lock_guard<std::mutex> Guard(FLock);
  FConnections.erase(ASocket);
  // Closed under the lock: accept may give the number to a new connection at once,
  // which must not be erased here, nor a stranger's descriptor shut down by Stop.
  close(ASocket);
  if (--FRunning == 0) FEnded.notify_all();
}

void THttpServer::ServeConnection(int ASocket) {
  int One = 1;
  setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  timeval Idle{IdleSeconds, 0};
  setsockopt(ASocket, SOL_SOCKET, SO_RCVTIMEO, &Idle, sizeof Idle);
  std::string Buffer;
  THttpRequest Request;
  try {
    bool KeepAlive = true;
    while (KeepAlive && ReadRequest(ASocket, Buffer, Request)) {
      KeepAlive = Request.KeepAlive();
      if (!Answer(ASocket, Request, KeepAlive)) break;  // the client is gone
    }
  } catch (const TBadHttp& E) {
    THttpResponse Response{E.Status, "text/plain", HttpReason(E.Status)};
    SendResponse(ASocket, Response, false);
  }
  Forget(ASocket);
}

bool THttpServer::Answer(int ASocket, const THttpRequest& ARequest, bool AKeepAlive) {
  THttpResponse Response;
  if (ARequest.Method != "POST") {
    Response.Status = 404;
  } else {
    try {
      FHandler(ARequest, Response);
    } catch (const std::exception& E) {
      Response = THttpResponse{500, "text/plain", E.what()};
    }
  }
  return SendResponse(ASocket, Response, AKeepAlive);
}
