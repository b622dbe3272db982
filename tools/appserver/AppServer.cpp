/*
 * Turns a protocol request into an operation's answer and logs the outcome to stderr. Both entry
 * points, HandleHttp for HTTP and RunRequest for other transports, go through Execute, which picks
 * the operation by method name and hands the work to the dispatcher, the job store or the session
 * check. Failures arrive as exceptions: a refused session or job becomes an ordinary 200 answer
 * with an error text, while bad requests and injected failures become status 400 and 500. The log
 * line is written from the unpacked text, so logging comes before packing.
 */
#include "AppServer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "HostileAnswers.h"
#include "ServerErrors.h"

namespace {

// The whole field must be a number: "12x" stops stoi after 2 of 3 characters and is refused, like
// an absent, empty or out-of-range value. A sign passes, so "-1" reaches the job store as an ID.
int JobIdField(const TProtocolRequest& ARequest) {
  auto It = ARequest.Fields.find("job_id");
  if (It != ARequest.Fields.end()) {
    try {
      size_t Used = 0;
      int ID = std::stoi(It->second, &Used);
      if (Used == It->second.size()) return ID;
    } catch (const std::exception&) {
    }
  }
  throw EServerRefusal(BadRequestCode, "Недопустимый job_id");
}

// A missing field and an empty one look the same to the caller.
std::string Field(const TProtocolRequest& ARequest, const char* AName) {
  auto It = ARequest.Fields.find(AName);
  return It == ARequest.Fields.end() ? std::string() : It->second;
}

// Building the answer as a document escapes the provider name, so quotes or angle brackets in it
// cannot break the XML.
std::string MetadataAnswer(const std::string& AProvider) {
  pugi::xml_document Doc;
  pugi::xml_node Root = Doc.append_child("METADATA");
  Root.append_attribute("provider_name") = AProvider.c_str();
  Root.append_child("fields");
  Root.append_child("header");
  Root.append_child("params");
  std::ostringstream Text;
  Root.print(Text, "", pugi::format_raw);
  return Text.str();
}

}  // namespace

// Only the very start of the text counts, and case matters; whatever has none of these prefixes is
// logged as "ok".
std::string AnswerKind(const std::string& AText) {
  if (AText.rfind("error:", 0) == 0) return "error";
  if (AText.rfind("exception:", 0) == 0) return "exception";
  if (AText.rfind("NERIM-", 0) == 0) return "nerim";
  if (AText.rfind("job started:", 0) == 0) return "job-started";
  return "ok";
}

// AOptions is moved from first, so the other members read FOptions, which relies on it being
// declared first in the class. FHttp is declared after the members its handler uses, so it is
// built last and destroyed first.
TAppServer::TAppServer(TAppServerOptions AOptions)
    : FOptions(std::move(AOptions)),
      FFolder(FOptions.RefFolder, FOptions.ResourceDescription),
      FSessions(FOptions.Users, FOptions.AllowAnonymous),
      FFaults(FOptions.Faults, FOptions.ExitAfter),
      FClientUpdate(FOptions, FFolder),
      FDispatcher(FOptions, FSessions, FJobs, FFaults, FClientUpdate),
      FHttp(std::make_unique<THttpServer>(
          [this](const THttpRequest& AReq, THttpResponse& ARes) { HandleHttp(AReq, ARes); })) {}

TAppServer::~TAppServer() = default;

int TAppServer::Bind() { return FHttp->Bind(FOptions.Port); }

void TAppServer::Serve() { FHttp->Serve(); }

void TAppServer::Stop() { FHttp->Stop(); }

std::string TAppServer::SessionPing(int64_t ASessionID) const {
  try {
    FSessions.CheckSession(ASessionID);
    return "<SESSION ok=\"1\"/>";
  } catch (const EServerRefusal& E) {
    return ErrorAnswer(E.Error());
  }
}

TOperationAnswer TAppServer::JobOperation(const TProtocolRequest& ARequest) {
  TOperationAnswer Answer;
  try {
    // The session is checked before the job ID is read, so a request wrong in both gets the
    // session's refusal.
    FSessions.CheckSession(ARequest.SessionID);
    int ID = JobIdField(ARequest);
    if (ARequest.Method == "job_get_status") Answer.Text = FJobs.StatusText(ARequest.SessionID, ID);
    else if (ARequest.Method == "job_fetch") Answer.Text = FJobs.Fetch(ARequest.SessionID, ID, Answer.Zip);
    else Answer.Text = std::string("<JOB ok=\"") + (FJobs.Cancel(ARequest.SessionID, ID) ? "1" : "0") + "\"/>";
  } catch (const EServerRefusal& E) {
    // The status stays 200: the refusal travels in the answer text.
    Answer.Text = ErrorAnswer(E.Error());
  }
  return Answer;
}

TOperationAnswer TAppServer::Execute(const TProtocolRequest& ARequest, TTaskInfo& AInfo) {
  TOperationAnswer Answer;
  const std::string& Method = ARequest.Method;
  if (Method == "job_process") {
    Answer.Text = FDispatcher.ProcessJob(ARequest.SessionID, Field(ARequest, "task"), AInfo);
    // The dispatcher fills AInfo while it runs, so Zip is read only after the call.
    Answer.Zip = AInfo.Zip;
  } else if (Method == "job_start") {
    int ID = FDispatcher.StartJob(ARequest.SessionID, Field(ARequest, "task"), AInfo, Answer.Text);
    // Zero is a valid job ID. A negative one means no job to report, and the text StartJob left in
    // Answer.Text goes out instead.
    if (ID >= 0) Answer.Text = "<JOB job_id=\"" + std::to_string(ID) + "\"/>";
  } else if (Method == "job_get_status" || Method == "job_fetch" || Method == "job_cancel") {
    Answer = JobOperation(ARequest);
  } else if (Method == "get_metadata") {
    Answer.Text = MetadataAnswer(Field(ARequest, "provider_name"));
  } else if (Method == "session_ping") {
    Answer.Text = SessionPing(ARequest.SessionID);
  } else {
    Answer.Status = 400;
    Answer.Text = "unknown method: " + Method;
  }
  return Answer;
}

void TAppServer::HandleHttp(const THttpRequest& AReq, THttpResponse& ARes) {
  // Declared outside the try so that the handlers below can log whatever was filled in before the
  // exception.
  TProtocolRequest Request;
  TTaskInfo Info;
  TOperationAnswer Answer;
  try {
    Request = ParseProtocolRequest(AReq.Header("Content-Type"), AReq.Header("method"), AReq.Header("sessionid"),
                                   AReq.Body);
    Answer = Execute(Request, Info);
  } catch (const EBadRequest& E) {
    Answer = TOperationAnswer{400, E.what(), false};
  } catch (const EHttpFailure& E) {
    Answer = TOperationAnswer{500, E.what(), false};
  } catch (const EServerExit&) {
    // As if the process were killed: no answer, no clean-up, the connection drops.
    LogRequest(Request, Info, AReq.Body.size(), TOperationAnswer{0, {}, false});
    // _Exit runs no destructors or exit handlers and need not flush streams, so the log line is
    // pushed out first.
    std::fflush(stderr);
    std::_Exit(ExitAfterCode);
  } catch (const EHostileAnswer& E) {
    LogRequest(Request, Info, AReq.Body.size(), TOperationAnswer{200, E.Answer(), false},
               HostileKindName(E.Rule().Kind));
    // The normal answer is put in place first, then MakeHostileAnswer works on that response.
    SetAnswer(TOperationAnswer{200, E.Answer(), Info.Zip}, ARes);
    MakeHostileAnswer(E.Rule(), AReq, ARes);
    // Returning here keeps the request from being logged a second time below.
    return;
  }
  // Must precede SetAnswer, which takes the answer's text away.
  LogRequest(Request, Info, AReq.Body.size(), Answer);
  SetAnswer(std::move(Answer), ARes);
}

TOperationAnswer TAppServer::RunRequest(const TProtocolRequest& ARequest, size_t ASize) {
  TTaskInfo Info;
  TOperationAnswer Answer;
  try {
    Answer = Execute(ARequest, Info);
  } catch (const EBadRequest& E) {
    Answer = TOperationAnswer{400, E.what(), false};
  } catch (const EHttpFailure& E) {
    Answer = TOperationAnswer{500, E.what(), false};
  } catch (const EServerExit&) {
    LogRequest(ARequest, Info, ASize, TOperationAnswer{0, {}, false});
    std::fflush(stderr);
    std::_Exit(ExitAfterCode);
  } catch (const EHostileAnswer& E) {
    // Zip is carried along so that the caller can still pass it to PackBytes.
    Answer = TOperationAnswer{200, E.Answer(), Info.Zip};
    LogRequest(ARequest, Info, ASize, Answer, HostileKindName(E.Rule().Kind));
    return Answer;
  }
  LogRequest(ARequest, Info, ASize, Answer);
  return Answer;
}

bool TAppServer::PackBytes(std::string& AText, bool AZip) const { return PackAnswer(AText, AZip, FOptions.PackAll); }

void TAppServer::SetAnswer(TOperationAnswer AAnswer, THttpResponse& ARes) const {
  ARes.Status = AAnswer.Status;
  // Refusals go out as plain text and are never packed, even with PackAll set.
  if (AAnswer.Status != 200) {
    ARes.ContentType = "text/plain; charset=utf-8";
    ARes.Body = std::move(AAnswer.Text);
    return;
  }
  // PackAnswer rewrites the text in place, so it has to run before the text is moved into the
  // body.
  bool Packed = PackAnswer(AAnswer.Text, AAnswer.Zip, FOptions.PackAll);
  ARes.ContentType = Packed ? "application/octet-stream" : "text/xml; charset=utf-8";
  ARes.Body = std::move(AAnswer.Text);
}

// Status 0 stands for a request that is not answered because the process ends.
void TAppServer::LogRequest(const TProtocolRequest& ARequest, const TTaskInfo& AInfo, size_t ASize,
                            const TOperationAnswer& AAnswer, const std::string& AHostile) {
  // A hostile kind outranks the status, so such an answer is logged as hostile although its status
  // is 200; a refused request gives, for example, "status-400".
  std::string Result = !AHostile.empty()       ? "hostile-" + AHostile
                       : AAnswer.Status == 200 ? AnswerKind(AAnswer.Text)
                       : AAnswer.Status == 0   ? "exit"
                                               : "status-" + std::to_string(AAnswer.Status);
  std::string File;
  if (AInfo.Action == "CLIENTUPDATE.get_file")
    File = " file=" + LogField(AInfo.FileName) + " offset=" + LogField(AInfo.Offset);
  // Taken only after the result and file strings are built, so concurrent requests wait just for
  // the print itself.
  std::lock_guard<std::mutex> Guard(FLogLock);
  std::fprintf(stderr, "method=%s action=%s session=%lld size=%zu%s%s%s result=%s\n",
               LogField(ARequest.Method).c_str(), LogField(AInfo.Action).c_str(),
               static_cast<long long>(ARequest.SessionID), ASize, ARequest.Raw ? " raw" : "",
               ARequest.Packed ? " packed" : "", File.c_str(), Result.c_str());
}
