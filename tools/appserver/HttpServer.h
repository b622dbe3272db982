// The peer server's HTTP/1.1 front: 127.0.0.1 only, one thread per connection,
// connections kept alive between requests (closed after five idle seconds), bodies
// sized by Content-Length, and each answer written with one system call. A general
// HTTP library polled the socket around every read and wrote headers and body
// separately; with thousands of small requests in a download that was most of the
// server's time. Bind, then Serve on one thread; Stop from another.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HttpRequest.h"

struct THttpResponse {
  int Status = 200;
  std::string ContentType;
  std::string Body;
};

class THttpServer {
 public:
  // Handles a POST request; any other method is answered 404. A handler that raises
  // is answered 500. Called on the connections' threads, concurrently.
  using THandler = std::function<void(const THttpRequest&, THttpResponse&)>;

  explicit THttpServer(THandler AHandler);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Listens on 127.0.0.1:APort (0: a free port) and gives the port; raises
  // Exception when it cannot.
  int Bind(int APort);
  // Accepts connections until Stop; returns when every connection has ended.
  void Serve();
  void Stop();

 private:
  void ServeConnection(int ASocket);
  // False when the answer could not be sent.
  bool Answer(int ASocket, const THttpRequest& ARequest, bool AKeepAlive);
  void Forget(int ASocket);

  THandler FHandler;
  int FListen = -1;
  std::mutex FLock;
  std::condition_variable FEnded;
  std::set<int> FConnections;  // open, guarded by FLock
  size_t FRunning = 0;         // connection threads, guarded by FLock
  bool FStopping = false;      // guarded by FLock
};
