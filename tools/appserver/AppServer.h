// The peer application server over HTTP: one POST handler on 127.0.0.1 that reads
// the request protocol, runs the operation and writes one log line per request to
// stderr. Owns the sessions, jobs, fault injector and handlers; the HTTP library's
// worker threads call into them concurrently. Start and Stop from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "AppServerOptions.h"
#include "ClientUpdateHandlers.h"
#include "FaultInjector.h"
#include "HttpServer.h"
#include "ReferenceFolder.h"
#include "RequestProtocol.h"
#include "ServerJobs.h"
#include "ServerSessions.h"
#include "TaskDispatcher.h"

// The HTTP outcome of one operation.
struct TOperationAnswer {
  int Status = 200;
  std::string Text;   // the answer text before packing
  bool Zip = false;   // pack when larger than the threshold
};

class TAppServer {
 public:
  explicit TAppServer(TAppServerOptions AOptions);
  ~TAppServer();

  // Binds 127.0.0.1 at the configured port (0: a free one) and gives the port.
  // Raises Exception when the port cannot be bound.
  int Bind();
  // Serves until Stop; call after Bind.
  void Serve();
  void Stop();

  // Runs one protocol request (also used without HTTP by Serve's handler).
  TOperationAnswer Execute(const TProtocolRequest& ARequest, TTaskInfo& AInfo);

 private:
  void HandleHttp(const THttpRequest& AReq, THttpResponse& ARes);
  TOperationAnswer JobOperation(const TProtocolRequest& ARequest);
  // The HTTP answer of an operation's outcome: a 200 answer packed as asked.
  void SetAnswer(TOperationAnswer AAnswer, THttpResponse& ARes) const;
  // AHostile: the kind of a hostile answer, logged as result=hostile-<kind>.
  void LogRequest(const TProtocolRequest& ARequest, const TTaskInfo& AInfo, size_t ASize,
                  const TOperationAnswer& AAnswer, const std::string& AHostile = "");

  TAppServerOptions FOptions;
  TReferenceFolder FFolder;
  TServerSessions FSessions;
  TServerJobs FJobs;
  TFaultInjector FFaults;
  TClientUpdateHandlers FClientUpdate;
  TTaskDispatcher FDispatcher;
  std::unique_ptr<THttpServer> FHttp;
  std::mutex FLogLock;  // one log line at a time
};

// The exit code of the process ended by --exit-after (that of a killed process).
inline constexpr int ExitAfterCode = 137;

// The kind of an answer text for the log: "error", "exception", "nerim",
// "job-started" or "ok".
std::string AnswerKind(const std::string& AText);
