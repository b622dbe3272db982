// Small job round trips through the session (TNServer::ProcessJob over HTTP) against
// one curl process that posts the same requests over one kept-alive connection, for
// bench/job_process.sh:
//
//   job_process_bench <url> <count> <rounds> <work-folder>
//       logs in anonymously ("nobody") at the peer server of <url>, builds a signed
//       ECHO task of about 300 bytes as the job layer sends it, records one request
//       of it as the transport sends it (through a local recording server, with the
//       same session id), checks that curl replays exactly that request, then runs
//       <rounds> rounds of <count> ProcessJob round trips and of one curl process
//       posting <count> copies of the recorded request, alternating. Prints one line
//       per round (requests per second, and the client's processor time per request),
//       the medians and the ratio line of RatioLine.h for job_process: our
//       requests per second over curl's, higher is better.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "EchoTask.h"
#include "RatioLine.h"
#include "RoundTiming.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "common/NSysUtils.h"
#include "jobs/NServerHandlers.h"
#include "server/NServerConnHttp.h"
#include "server/NServerMain.h"
#include "settings/IniFiles.h"

namespace {

using THeaderList = std::vector<std::pair<std::string, std::string>>;

// The smallest rate of round trips, against curl's, that passes.
constexpr double JobProcessTarget = 1.0;
// curl's own request headers, taken away when our client does not send them.
const char* const CurlDefaultHeaders[] = {"User-Agent", "Accept"};

struct TOptions {
  std::string URL;
  int Count = 0;
  int Rounds = 0;
  std::string Work;
};

std::string Quoted(const std::string& AText) { return "'" + AText + "'"; }

TMemIniFile HttpSettings(const std::string& AURL) {
  TMemIniFile Ini;
  Ini.WriteString("SERVER", "ServerMode", HttpServerMode);
  Ini.WriteString("HTTP", "URL", AURL);
  return Ini;
}

// One request of the task as the transport sends it in the session, recorded by a
// local server.
TTestRequest RecordRequest(const TNServer& AServer, const std::string& ATask) {
  TTestHttpServer Recorder;
  TMemIniFile Ini = HttpSettings(Recorder.URL("/"));
  TfxHTTPConnection Connection(&Ini);
  Connection.SetSessionID(AServer.SessionID());
  std::string Answer;
  Connection.ProcessJob(ATask, AServer.ClientCompression(), Answer);
  return Recorder.LastRequest();
}

bool SameName(const std::string& A, const std::string& B) { return LowerCase(A) == LowerCase(B); }

// The headers that curl is told to send: every recorded one but those that follow
// from the URL and the body, and an empty value for curl's own that we do not send.
THeaderList ReplayHeaders(const TTestRequest& ARequest) {
  THeaderList Result;
  for (const auto& [Name, Value] : ARequest.Headers)
    if (!SameName(Name, "Host") && !SameName(Name, "Content-Length")) Result.emplace_back(Name, Value);
  for (const char* Name : CurlDefaultHeaders)
    if (!ARequest.HasHeader(Name)) Result.emplace_back(Name, "");
  return Result;
}

// A curl configuration that posts the recorded request ACount times to AURL, one
// transfer after the other, and writes each answer followed by "|<status>".
std::string CurlConfig(const TTestRequest& ARequest, const std::string& ABodyFile, const std::string& AURL,
                       int ACount) {
  std::string Config = "silent\nshow-error\nhttp1.1\nwrite-out = \"|%{http_code}\\n\"\n";
  for (const auto& [Name, Value] : ReplayHeaders(ARequest))
    Config += "header = \"" + Name + ":" + (Value.empty() ? "" : " " + Value) + "\"\n";
  Config += "data-binary = \"@" + ABodyFile + "\"\n";
  for (int I = 0; I < ACount; ++I) Config += "url = \"" + AURL + "\"\n";
  return Config;
}

THeaderList Sorted(THeaderList AHeaders) {
  for (auto& [Name, Value] : AHeaders) Name = LowerCase(Name);
  std::sort(AHeaders.begin(), AHeaders.end());
  return AHeaders;
}

// The request that curl sends from the configuration, recorded the same way; raises
// when it is not the recorded request of our client (the host's port aside).
void CheckReplay(const TTestRequest& AOurs, const std::string& ABodyFile, const std::string& AWork) {
  TTestHttpServer Recorder;
  std::string ConfigFile = AWork + "/check.curl";
  WriteFile(ConfigFile, CurlConfig(AOurs, ABodyFile, Recorder.URL("/"), 1));
  if (RunCommand("curl -K " + Quoted(ConfigFile) + " >/dev/null") != 0) throw Exception("curl failed");
  TTestRequest Curl = Recorder.LastRequest();
  auto WithoutHost = [](const TTestRequest& ARequest) {
    THeaderList Result;
    for (const auto& Header : ARequest.Headers)
      if (!SameName(Header.first, "Host")) Result.push_back(Header);
    return Sorted(Result);
  };
  if (Curl.Method != AOurs.Method || Curl.Target != AOurs.Target || Curl.Version != AOurs.Version ||
      Curl.Body != AOurs.Body || WithoutHost(Curl) != WithoutHost(AOurs))
    throw Exception("curl does not send the request of the updater");
}

// ACount round trips through the session; each answer must be the expected one.
TTiming TimeOurs(TNServer& AServer, const std::string& ATask, const std::string& AExpected, int ACount) {
  std::string Answer;
  TStopwatch Watch(RUSAGE_SELF);
  for (int I = 0; I < ACount; ++I) {
    AServer.ProcessJob(ATask, Answer);
    if (Answer != AExpected) throw Exception("unexpected answer: " + Answer);
  }
  return Watch.Elapsed();
}

// One curl process for the whole configuration; every transfer must give the
// expected answer with status 200.
TTiming TimeCurl(const std::string& AConfigFile, const std::string& AOutFile, const std::string& AExpected,
                 int ACount) {
  TStopwatch Watch(RUSAGE_CHILDREN);
  int Status = RunCommand("curl -K " + Quoted(AConfigFile) + " >" + Quoted(AOutFile));
  TTiming Time = Watch.Elapsed();
  if (Status != 0) throw Exception("curl failed");
  std::string Output = ReadFile(AOutFile);
  std::string One = AExpected + "|200\n";
  bool Same = Output.size() == One.size() * static_cast<size_t>(ACount);
  for (size_t Pos = 0; Same && Pos < Output.size(); Pos += One.size()) Same = Output.compare(Pos, One.size(), One) == 0;
  if (!Same) throw Exception("curl's answers differ from the updater's (see " + AOutFile + ")");
  return Time;
}

void PrintRound(int ARound, int ACount, const TTiming& AOurs, const TTiming& ACurl) {
  std::printf("round %d: ours %.0f req/s (cpu %.0f us/req), curl %.0f req/s (cpu %.0f us/req), ratio %.2f\n", ARound,
              ACount / AOurs.Wall, AOurs.Cpu * 1e6 / ACount, ACount / ACurl.Wall, ACurl.Cpu * 1e6 / ACount,
              ACurl.Wall / AOurs.Wall);
  std::fflush(stdout);
}

int Run(const TOptions& AOptions) {
  RegisterResultHandlers();
  RegisterHttpTransport();
  TNServer Server;
  TMemIniFile Ini = HttpSettings(AOptions.URL);
  Server.Init(&Ini);
  Server.OpenNoBody();

  std::string Task = EchoTask(Server.ServerCompression());
  std::string Expected;
  Server.ProcessJob(Task, Expected);
  if (Expected != EchoAnswer(Task)) throw Exception("unexpected answer: " + Expected);
  TTestRequest Request = RecordRequest(Server, Task);
  std::string BodyFile = AOptions.Work + "/request.body";
  WriteFile(BodyFile, Request.Body);
  CheckReplay(Request, BodyFile, AOptions.Work);
  std::string ConfigFile = AOptions.Work + "/requests.curl";
  WriteFile(ConfigFile, CurlConfig(Request, BodyFile, AOptions.URL, AOptions.Count));
  std::printf("task %zu bytes, answer %zu bytes, session %lld, %d round trips per run\n", Task.size(),
              Expected.size(), static_cast<long long>(Server.SessionID()), AOptions.Count);

  // A short warm-up of both, so that the first round does not pay for cold caches.
  TimeOurs(Server, Task, Expected, std::min(AOptions.Count, 200));
  std::vector<TTiming> Ours, Curl;
  for (int Round = 1; Round <= AOptions.Rounds; ++Round) {
    Ours.push_back(TimeOurs(Server, Task, Expected, AOptions.Count));
    Curl.push_back(TimeCurl(ConfigFile, AOptions.Work + "/answers.out", Expected, AOptions.Count));
    PrintRound(Round, AOptions.Count, Ours.back(), Curl.back());
  }
  double OursRate = AOptions.Count / MedianOf(Ours, &TTiming::Wall);
  double CurlRate = AOptions.Count / MedianOf(Curl, &TTiming::Wall);
  std::printf("median: ours %.0f req/s (cpu %.0f us/req), curl %.0f req/s (cpu %.0f us/req)\n", OursRate,
              MedianOf(Ours, &TTiming::Cpu) * 1e6 / AOptions.Count, CurlRate,
              MedianOf(Curl, &TTiming::Cpu) * 1e6 / AOptions.Count);
  std::printf("%s\n", RatioLine("job_process", OursRate / CurlRate, "our requests per second / curl's",
                               JobProcessTarget).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (Args.size() != 4) {
    std::cerr << "usage: job_process_bench <url> <count> <rounds> <work-folder>" << std::endl;
    return 2;
  }
  try {
    return Run(TOptions{Args[0], std::stoi(Args[1]), std::stoi(Args[2]), Args[3]});
  } catch (const std::exception& E) {
    std::cerr << "job_process_bench: " << E.what() << std::endl;
    return 1;
  }
}
