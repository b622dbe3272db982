/*
 * Serve hands each accepted socket to a detached thread. That thread runs ServeConnection, which
 * reads requests in a loop while Answer calls the handler and sends the result. As detached
 * threads cannot be joined, Serve and the destructor wait for FRunning to fall to zero. FLock ties
 * the open sockets, this count and the stop flag together, so Stop can wake blocked threads by
 * shutting sockets down while Forget does the closing. Bind must come before Serve.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "HostileAnswers.h"
#include "platform/SysExceptions.h"

namespace {

constexpr int IdleSeconds = 5;

// Changes the parts as it goes, so the caller cannot use the array again. False means that the
// connection failed, perhaps after some bytes went out.
bool SendAll(int ASocket, iovec* AParts, int ACount) {
  while (ACount > 0) {
    msghdr Message{};
    Message.msg_iov = AParts;
    Message.msg_iovlen = static_cast<size_t>(ACount);
    // Without MSG_NOSIGNAL a client that has closed its end would raise SIGPIPE and end the
    // process.
    ssize_t Sent = sendmsg(ASocket, &Message, MSG_NOSIGNAL);
    if (Sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto Left = static_cast<size_t>(Sent);
    // After a partial send, steps over the finished parts and trims the next one. With parts of
    // 100 and 50 bytes and 120 sent, Left becomes 20 and the second part keeps its last 30 bytes.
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

bool SendResponse(int ASocket, THttpResponse& AResponse, bool AKeepAlive) {
  std::string Head = ResponseHead(AResponse, AKeepAlive);
  iovec Parts[2] = {{Head.data(), Head.size()}, {AResponse.Body.data(), AResponse.Body.size()}};
  return SendAll(ASocket, Parts, AResponse.Body.empty() ? 1 : 2);
}

THttpResponse PlainResponse(int AStatus, std::string AText) {
  THttpResponse Response;
  Response.Status = AStatus;
  Response.ContentType = "text/plain";
  Response.Body = std::move(AText);
  return Response;
}

}  // namespace

std::string ResponseHead(const THttpResponse& AResponse, bool AKeepAlive) {
  std::string Head =
      "HTTP/1.1 " + std::to_string(AResponse.Status) + " " + HttpReason(AResponse.Status) + "\r\n";
  if (!AResponse.ContentType.empty()) Head += "Content-Type: " + AResponse.ContentType + "\r\n";
  if (!AResponse.Location.empty()) Head += "Location: " + AResponse.Location + "\r\n";
  // Written for an empty body too: on a kept connection the length tells the client where the
  // answer ends.
  Head += "Content-Length: " + std::to_string(AResponse.Body.size()) + "\r\n";
  Head += AKeepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return Head;
}

THttpServer::THttpServer(THandler AHandler) : FHandler(std::move(AHandler)) {}

// The connection threads use this object's members, so it must outlive them.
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
  // For port 0 the system picks the number, so the bound address is read back.
  socklen_t Size = sizeof Address;
  getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Size);
  return ntohs(Address.sin_port);
}

void THttpServer::Serve() {
  for (;;) {
    int Socket = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    // Taken only after accept returns; holding it while accept blocks would keep Stop out.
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
    // Entered and counted under the same lock as the look at FStopping: Stop either finds the
    // socket in the set or this loop sees the flag and closes it.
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
  // Notified with the lock held, so a waiting destructor cannot go on and destroy FEnded during
  // the call.
  if (--FRunning == 0) FEnded.notify_all();
}

void THttpServer::ServeConnection(int ASocket) {
  int One = 1;
  // Sends small answers at once instead of holding them back for the client's acknowledgements.
  setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  timeval Idle{IdleSeconds, 0};
  setsockopt(ASocket, SOL_SOCKET, SO_RCVTIMEO, &Idle, sizeof Idle);
  std::string Buffer;
  THttpRequest Request;
  try {
    bool KeepAlive = true;
    while (KeepAlive && ReadHttpRequest(ASocket, Buffer, Request)) {
      KeepAlive = Request.KeepAlive();
      // The client is gone, or the answer was a hostile one.
      if (!Answer(ASocket, Request, KeepAlive)) break;
    }
  } catch (const EHttpRequestError& E) {
    // The catch lies outside the loop, so a request that cannot be read ends the connection after
    // this answer.
    THttpResponse Response = PlainResponse(E.Status, HttpReason(E.Status));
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
      // Replaces the whole response, so nothing that the handler had set before it raised,
      // Delivery included, goes out.
      Response = PlainResponse(500, E.what());
    }
  }
  if (Response.Delivery == THttpDelivery::Whole) return SendResponse(ASocket, Response, AKeepAlive);
  DeliverHostile(ASocket, Response);
  return false;  // the connection is closed after it
}
