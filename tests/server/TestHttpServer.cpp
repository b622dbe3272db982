#include "TestHttpServer.h"

#include <algorithm>
#include <chrono>

#include "HttpSocket.h"
#include "TestSockets.h"

namespace {

bool SameName(const std::string& A, const std::string& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::tolower(static_cast<unsigned char>(X)) ==
           std::tolower(static_cast<unsigned char>(Y));
  });
}

bool SendAll(int ASocket, const std::string& AData) { return SendAllBytes(ASocket, AData); }

std::string FormatReply(const TTestReply& AReply, bool AClose) {
  std::string Text = "HTTP/1.1 " + std::to_string(AReply.Status) + " " + AReply.Reason + "\r\n";
  for (const auto& [Name, Value] : AReply.Headers) Text += Name + ": " + Value + "\r\n";
  Text += "Content-Length: " + std::to_string(AReply.Body.size()) + "\r\n";
  if (AClose) Text += "Connection: close\r\n";
  return Text + "\r\n" + AReply.Body;
}

}  // namespace

TTestReply Reply(std::string ABody, TTestHeaders AHeaders) {
  return Reply(200, "OK", std::move(ABody), std::move(AHeaders));
}

TTestReply Reply(int AStatus, std::string AReason, std::string ABody, TTestHeaders AHeaders) {
  TTestReply Result;
  Result.Status = AStatus;
  Result.Reason = std::move(AReason);
  Result.Body = std::move(ABody);
  Result.Headers = std::move(AHeaders);
  return Result;
}

TTestReply ResetReply() {
  TTestReply Result;
  Result.Action = TTestReply::TAction::Reset;
  return Result;
}

TTestReply TrickleReply(std::string ABody, int AByteDelayMs) {
  TTestReply Result = Reply(std::move(ABody));
  Result.Action = TTestReply::TAction::Trickle;
  Result.DelayMs = AByteDelayMs;
  return Result;
}

TTestReply EndlessReply() {
  TTestReply Result;
  Result.Action = TTestReply::TAction::Endless;
  return Result;
}

bool TTestRequest::HasHeader(const std::string& AName) const {
  return std::any_of(Headers.begin(), Headers.end(),
                     [&](const auto& H) { return SameName(H.first, AName); });
}

TTestHttpServer::TTestHttpServer(TTestHandler AHandler) : FHandler(std::move(AHandler)) {
  if (!FHandler) FHandler = [](const TTestRequest&) { return Reply("ok"); };
  FListener = ListenOnLoopback(FPort);
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer() {
  FStopping = true;
  WakeListener(FListener);
  FAcceptThread.join();
  CloseListener(FListener);
  std::vector<std::thread> Threads;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    for (int Socket : FSockets) ShutdownSocket(Socket);
    Threads.swap(FThreads);
  }
  for (std::thread& Thread : Threads) Thread.join();
}

std::string TTestHttpServer::URL(const std::string& APath) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + APath;
}

std::vector<TTestRequest> TTestHttpServer::Requests() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests;
}

TTestRequest TTestHttpServer::LastRequest() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FRequests.empty() ? TTestRequest{} : FRequests.back();
}

bool TTestHttpServer::WaitForRequests(size_t ACount) const {
  std::unique_lock<std::mutex> Guard(FLock);
  return FArrived.wait_for(Guard, std::chrono::seconds(10),
                           [&] { return FRequests.size() >= ACount; });
}

void TTestHttpServer::Record(const TTestRequest& ARequest) {
  std::lock_guard<std::mutex> Guard(FLock);
  FRequests.push_back(ARequest);
  FArrived.notify_all();
}

void TTestHttpServer::AcceptLoop() {
  while (!FStopping) {
    int Socket = AcceptConnection(FListener);
    if (Socket < 0) return;
    int Connection = ++FConnectionCount;
    std::lock_guard<std::mutex> Guard(FLock);
    FSockets.push_back(Socket);
    FThreads.emplace_back([this, Socket, Connection] { Serve(Socket, Connection); });
  }
}

bool TTestHttpServer::ReadRequest(int ASocket, std::string& ABuffer, TTestRequest& ARequest) {
  try {
    return ReadHttpRequest(ASocket, ABuffer, ARequest);
  } catch (const EHttpRequestError&) {
    return false;  // not a request that the tests send: the connection closes
  }
}

void TTestHttpServer::Serve(int ASocket, int AConnection) {
  std::string Buffer;
  TTestRequest Request;
  while (!FStopping && ReadRequest(ASocket, Buffer, Request)) {
    Request.Connection = AConnection;
    Record(Request);
    TTestReply Reply = FHandler(Request);
    bool Close = SameName(Request.Header("Connection"), "close") || Request.Version == "HTTP/1.0";
    if (Reply.Action == TTestReply::TAction::Trickle) {
      std::string Text = FormatReply(Reply, true);
      size_t Head = Text.size() - Reply.Body.size();
      if (SendAll(ASocket, Text.substr(0, Head)))
        SendTrickle(ASocket, Text.substr(Head), Reply.DelayMs);
      break;
    }
    if (Reply.Action == TTestReply::TAction::Endless) {
      SendEndless(ASocket);
      break;
    }
    if (Reply.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Reply.DelayMs));
    if (Reply.Action == TTestReply::TAction::Reset) ResetOnClose(ASocket);
    if (Reply.Action != TTestReply::TAction::Answer) break;
    if (!SendAll(ASocket, FormatReply(Reply, Close)) || Close) break;
    Request = TTestRequest{};
  }
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FSockets.erase(std::remove(FSockets.begin(), FSockets.end(), ASocket), FSockets.end());
  }
  CloseSocket(ASocket);
}

bool TTestHttpServer::SendTrickle(int ASocket, const std::string& AText, int AByteDelayMs) {
  for (char Byte : AText) {
    // The wait ends early when the client closes the connection or the server stops.
    if (PeerStirs(ASocket, AByteDelayMs) || FStopping) return false;
    if (!SendAll(ASocket, std::string(1, Byte))) return false;
  }
  return true;
}

void TTestHttpServer::SendEndless(int ASocket) {
  if (!SendAll(ASocket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
  const std::string Block(64 * 1024, 'e');
  while (!FStopping && SendAll(ASocket, Block)) {
  }
}
