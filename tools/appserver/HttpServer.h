// The peer server's HTTP/1.1 front: 127.0.0.1 only, one thread per connection,
// connections kept alive between requests (closed after five idle seconds), bodies
// sized by Content-Length, and each answer written with one system call. A general
// HTTP library polled the socket around every read and wrote headers and body
// separately; with thousands of small requests in a download that was most of the
// server's time. An answer may also go out in a hostile way (never, slowly, without
// end) for the client's robustness tests. Bind, then Serve on one thread; Stop from
// another: it also ends the hostile answers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HttpRequest.h"

// How an answer goes out: whole, or in one of the hostile ways of the robustness
// tests (HostileAnswers), after which the connection is closed.
enum class THttpDelivery {
  Whole,
  Never,             // nothing at all
  Slowly,            // the status and headers, then the body one byte every ByteDelayMs
  Endless,           // a body without length that never ends
  LengthThenSilence  // the status and a Content-Length of AnnouncedLength, then nothing
};

struct THttpResponse {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  std::string Location;  // a Location header line when not empty
  THttpDelivery Delivery = THttpDelivery::Whole;
  int ByteDelayMs = 0;
  uint64_t AnnouncedLength = 0;
};

// The status line and the header lines of an answer (Content-Length of its body),
// up to and with the empty line.
std::string ResponseHead(const THttpResponse& AResponse, bool AKeepAlive);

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
