// A small HTTP/1.1 server on 127.0.0.1 for the tests of the HTTP layer: it answers each
// request through a handler, keeps connections alive, records every request with the
// number of the connection it came on, and can reset a connection, hold an answer
// back, send it a byte at a time or send a body without end. One thread accepts, one thread serves
// each connection; the recorded requests may be read from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "HttpRequest.h"

struct TTestRequest : THttpRequest {
  int Connection = 0;  // 1 for the first connection accepted, and so on

  bool HasHeader(const std::string& AName) const;
};

struct TTestReply {
  // Reset: close with RST instead of answering; Trickle: the status and headers,
  // then the body one byte every DelayMs; Endless: a body without length that goes
  // on until the client leaves.
  enum class TAction { Answer, Reset, Close, Trickle, Endless };
  int Status = 200;
  std::string Reason = "OK";
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  int DelayMs = 0;  // wait before answering (Trickle: before each byte)
  TAction Action = TAction::Answer;
};

using TTestHeaders = std::vector<std::pair<std::string, std::string>>;
// 200 "OK" with the body.
TTestReply Reply(std::string ABody, TTestHeaders AHeaders = {});
TTestReply Reply(int AStatus, std::string AReason, std::string ABody = "",
                 TTestHeaders AHeaders = {});
// The connection is reset instead of answered.
TTestReply ResetReply();
// The answer (200, ABody) with its body one byte every AByteDelayMs.
TTestReply TrickleReply(std::string ABody, int AByteDelayMs);
// A body that never ends.
TTestReply EndlessReply();

using TTestHandler = std::function<TTestReply(const TTestRequest&)>;

class TTestHttpServer {
 public:
  // Listens on a free port of 127.0.0.1. The default handler answers 200 "ok".
  explicit TTestHttpServer(TTestHandler AHandler = nullptr);
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  int Port() const { return FPort; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string URL(const std::string& APath = "/") const;
  std::vector<TTestRequest> Requests() const;
  TTestRequest LastRequest() const;
  int ConnectionCount() const { return FConnectionCount.load(); }
  // Waits until that many requests have arrived (up to 10 seconds); false on time-out.
  bool WaitForRequests(size_t ACount) const;

 private:
  void AcceptLoop();
  void Serve(int ASocket, int AConnection);
  bool ReadRequest(int ASocket, std::string& ABuffer, TTestRequest& ARequest);
  // False when the client has gone or the server stops.
  bool SendTrickle(int ASocket, const std::string& AText, int AByteDelayMs);
  void SendEndless(int ASocket);
  void Record(const TTestRequest& ARequest);

  TTestHandler FHandler;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FStopping{false};
  std::atomic<int> FConnectionCount{0};
  std::thread FAcceptThread;
  mutable std::mutex FLock;
  mutable std::condition_variable FArrived;
  std::vector<TTestRequest> FRequests;  // guarded by FLock
  std::vector<int> FSockets;            // open connections, guarded by FLock
  std::vector<std::thread> FThreads;    // guarded by FLock
};

// A port of 127.0.0.1 on which nothing listens (it was free a moment ago).
int FreeLoopbackPort();
// Whether something accepts connections on the port of 127.0.0.1.
bool PortAccepts(int APort);
