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
  // Runs one request that came over another transport (CORBA) as the HTTP front
  // does, with its log line; ASize is the size of the task as it arrived. The
  // answer text is not packed (PackBytes does it where the transport carries
  // bytes). A status other than 200 carries the refusal's message (a request that
  // cannot be read, an injected status 500). Hostile answers exist only at the HTTP
  // level: such a request gets its normal answer, logged as hostile. When the
  // process must end on this request, it ends here at once.
  TOperationAnswer RunRequest(const TProtocolRequest& ARequest, size_t ASize);
  // Packs an answer text as an HTTP answer body would be packed; true when packed.
  bool PackBytes(std::string& AText, bool AZip) const;

 private:
  void HandleHttp(const THttpRequest& AReq, THttpResponse& ARes);
  TOperationAnswer JobOperation(const TProtocolRequest& ARequest);
  // session_ping: <SESSION ok="1"/> for an open session, else the error answer.
  std::string SessionPing(int64_t ASessionID) const;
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
