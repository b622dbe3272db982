// Small job round trips over CORBA, measured in one run: the updater's session
// (TNServer::ProcessJob over the CORBA transport TCorbaIntf and the built
// servintf.dll) against the same calls made directly with the omniORB stubs of
// ServIntf.idl, for bench/corba_job_process.sh:
//
//   corba_job_process_bench <host:port> <count> <rounds>
//       registers the built servintf.dll, opens the session at the peer server's
//       CORBA endpoint <host:port> (section "CORBA", "Server"; no mode: the CORBA
//       transport) and logs in anonymously ("nobody"); builds the signed ECHO task of
//       about 300 bytes as the job layer sends it and the bytes that the transport
//       sends for it; then runs <rounds> rounds of <count> ProcessJob round trips
//       through the session and of <count> ProcessJob calls on one stub of the
//       TransactEngine with the same bytes and the same session id, alternating.
//       Every answer of both must be the peer server's echo of the task. Prints one
//       line per round (calls per second, and the client's processor time per
//       call), the medians and the ratio line of RatioLine.h for
//       corba_job_process: our calls per second over the stubs', higher is better.
//
// Both sides run on the one ORB of the process: servintf.dll starts it with its
// options when the session connects, and the stubs side's ORB_init then gives the
// same ORB (time-outs, code sets, message size), so the two differ only in what
// lies between TNServer::ProcessJob and the stub.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "EchoTask.h"
#include "RatioLine.h"
#include "RoundTiming.h"
#include "ServIntf.hh"
#include "common/CompressionUtils.h"
#include "common/NSysUtils.h"
#include "jobs/NServerHandlers.h"
#include "server/KsComObj.h"
#include "server/NServerConnCorba.h"
#include "server/NServerMain.h"
#include "settings/IniFiles.h"

namespace {

// The smallest rate of round trips, against the direct stubs', that passes.
constexpr double CorbaJobProcessTarget = 0.70;

struct TOptions {
  std::string Server;
  int Count = 0;
  int Rounds = 0;
};

// The settings of a CORBA session: no mode, the locations from "Server".
TMemIniFile CorbaSettings(const std::string& AServer) {
  TMemIniFile Ini;
  Ini.WriteString("CORBA", "Server", AServer);
  return Ini;
}

// The TransactEngine stub at the server, on the ORB that servintf.dll started.
class TDirectEngine {
 public:
  TDirectEngine(const std::string& AServer, CORBA::Long ASessionID) : FSessionID(ASessionID) {
    // The options of servintf.dll's ORB; ORB_init gives the running ORB whatever
    // they are, and these only count if it were not started.
    const char* Options[][2] = {
        {"defaultCharCodeSet", "UTF-8"}, {"defaultWCharCodeSet", "UTF-16"}, {nullptr, nullptr}};
    char Program[] = "corba_job_process_bench", ConfigFlag[] = "-ORBconfigFile",
         ConfigFile[] = "/dev/null";
    char* Argv[] = {Program, ConfigFlag, ConfigFile, nullptr};
    int Argc = 3;
    CORBA::ORB_var Orb = CORBA::ORB_init(Argc, Argv, "omniORB4", Options);
    std::string Location = TCorbaIntf::BuildLocationList({AServer}, "TransactEngine");
    CORBA::Object_var Object = Orb->string_to_object(Location.c_str());
    FEngine = ServIntf::TransactEngine::_unchecked_narrow(Object);
  }

  // One ProcessJob call with the bytes; raises when the answer is not AExpected.
  void Call(const std::string& ATask, const std::string& AExpected) {
    auto* Data = reinterpret_cast<CORBA::Octet*>(const_cast<char*>(ATask.data()));
    auto Length = static_cast<CORBA::ULong>(ATask.size());
    ServIntf::Bytes_var Answer =
        FEngine->ProcessJob(FSessionID, ServIntf::Bytes(Length, Length, Data, false));
    if (Answer->length() != AExpected.size() ||
        std::memcmp(Answer->get_buffer(), AExpected.data(), AExpected.size()))
      throw Exception(
          "unexpected answer of the stubs: " +
          std::string(reinterpret_cast<const char*>(Answer->get_buffer()), Answer->length()));
  }

 private:
  CORBA::Long FSessionID;
  ServIntf::TransactEngine_var FEngine;
};

// ACount round trips through the session; each answer must be the expected one.
TTiming TimeOurs(TNServer& AServer, const std::string& ATask, const std::string& AExpected,
                 int ACount) {
  std::string Answer;
  TStopwatch Watch(RUSAGE_SELF);
  for (int I = 0; I < ACount; ++I) {
    AServer.ProcessJob(ATask, Answer);
    if (Answer != AExpected) throw Exception("unexpected answer of the session: " + Answer);
  }
  return Watch.Elapsed();
}

TTiming TimeStubs(TDirectEngine& AEngine, const std::string& AWireTask,
                  const std::string& AExpected, int ACount) {
  TStopwatch Watch(RUSAGE_SELF);
  for (int I = 0; I < ACount; ++I) AEngine.Call(AWireTask, AExpected);
  return Watch.Elapsed();
}

// The bytes that the transport sends for the task: packed when the session packs
// its tasks and the task is large.
std::string WireTask(const TNServer& AServer, const std::string& ATask) {
  std::string Data = ATask;
  if (AServer.ClientCompression()) CompressIfLarge(Data);
  return Data;
}

void PrintRound(int ARound, int ACount, const TTiming& AOurs, const TTiming& AStubs) {
  std::printf(
      "round %d: ours %.0f calls/s (cpu %.1f us/call), stubs %.0f calls/s (cpu %.1f us/call), "
      "ratio %.2f\n",
      ARound, ACount / AOurs.Wall, AOurs.Cpu * 1e6 / ACount, ACount / AStubs.Wall,
      AStubs.Cpu * 1e6 / ACount, AStubs.Wall / AOurs.Wall);
  std::fflush(stdout);
}

int Run(const TOptions& AOptions) {
  RegisterResultHandlers();
  RegisterCorbaTransport();
  RegisterLibraryClasses(SERVINTF_DLL);
  TNServer Server;
  TMemIniFile Ini = CorbaSettings(AOptions.Server);
  Server.Init(&Ini);
  if (Server.ConnectionMode() != "CORBA")
    throw Exception("not a CORBA session: " + Server.ConnectionMode());
  Server.OpenNoBody();

  std::string Task = EchoTask(Server.ServerCompression());
  std::string Expected = EchoAnswer(Task);
  std::string WireBytes = WireTask(Server, Task);
  TDirectEngine Stubs(AOptions.Server, static_cast<CORBA::Long>(Server.SessionID()));
  std::printf(
      "task %zu bytes (%zu on the wire), answer %zu bytes, session %lld, %d calls per round\n",
      Task.size(), WireBytes.size(), Expected.size(), static_cast<long long>(Server.SessionID()),
      AOptions.Count);

  // A short warm-up of both, so that the first round does not pay for cold caches
  // and the connection.
  TimeOurs(Server, Task, Expected, std::min(AOptions.Count, 200));
  TimeStubs(Stubs, WireBytes, Expected, std::min(AOptions.Count, 200));
  std::vector<TTiming> Ours, Direct;
  for (int Round = 1; Round <= AOptions.Rounds; ++Round) {
    Ours.push_back(TimeOurs(Server, Task, Expected, AOptions.Count));
    Direct.push_back(TimeStubs(Stubs, WireBytes, Expected, AOptions.Count));
    PrintRound(Round, AOptions.Count, Ours.back(), Direct.back());
  }
  double OursRate = AOptions.Count / MedianOf(Ours, &TTiming::Wall);
  double StubsRate = AOptions.Count / MedianOf(Direct, &TTiming::Wall);
  std::printf(
      "median: ours %.0f calls/s (cpu %.1f us/call), stubs %.0f calls/s (cpu %.1f us/call)\n",
      OursRate, MedianOf(Ours, &TTiming::Cpu) * 1e6 / AOptions.Count, StubsRate,
      MedianOf(Direct, &TTiming::Cpu) * 1e6 / AOptions.Count);
  std::printf("%s\n", RatioLine("corba_job_process", OursRate / StubsRate,
                                "our calls per second / omniORB stubs'", CorbaJobProcessTarget)
                          .c_str());
  Server.Done();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  if (Args.size() != 3) {
    std::cerr << "usage: corba_job_process_bench <host:port> <count> <rounds>" << std::endl;
    return 2;
  }
  try {
    return Run(TOptions{Args[0], std::max(1, std::stoi(Args[1])), std::max(1, std::stoi(Args[2]))});
  } catch (const CORBA::Exception& E) {
    std::cerr << "corba_job_process_bench: CORBA::" << E._name() << std::endl;
  } catch (const std::exception& E) {
    std::cerr << "corba_job_process_bench: " << E.what() << std::endl;
  }
  return 1;
}
