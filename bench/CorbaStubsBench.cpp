// The peer side of the CORBA job_process benchmark: small job round trips made
// directly with the omniORB stubs of ServIntf.idl, the rate that the updater's
// session over servintf.dll is measured against in the same run
// (bench/corba_job_process.sh):
//
//   corba_stubs_bench <TransactEngine corbaloc> <count> <rounds>
//       logs in anonymously ("nobody"), builds the signed ECHO task of about 300
//       bytes that bench/job_process.sh uses, runs <rounds> rounds of <count>
//       ProcessJob calls on one stub and prints one line per round and the median
//       ("direct stubs: <x> calls/s").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "ServIntf.hh"
#include "common/Digest.h"
#include "common/TrustCode.h"

namespace {

using TClock = std::chrono::steady_clock;

// The payload of the ECHO task: the task comes to 300 bytes with its attributes.
constexpr size_t EchoTextSize = 210;

std::string Signed(pugi::xml_document& ADoc) {
  pugi::xml_node Root = ADoc.document_element();
  Root.append_attribute("TRUST_CODE") = TaskTrustCode(Root).c_str();
  Root.append_attribute("zip_result") = "1";
  std::ostringstream Out;
  Root.print(Out, "", pugi::format_raw);
  return Out.str();
}

std::string LoginTask() {
  pugi::xml_document Doc;
  pugi::xml_node Root = Doc.append_child("SESSIONPROVIDER");
  Root.append_attribute("action") = "login";
  Root.append_attribute("LOGIN") = "nobody";
  Root.append_attribute("PASSWORD") = ("ver3:" + MD5Hex("", true)).c_str();
  return Signed(Doc);
}

std::string EchoTask() {
  pugi::xml_document Doc;
  pugi::xml_node Root = Doc.append_child("ECHO");
  Root.append_attribute("action") = "echo";
  std::string Text;
  for (size_t I = 0; I < EchoTextSize; ++I) Text += static_cast<char>('a' + I % 26);
  Root.append_attribute("text") = Text.c_str();
  return Signed(Doc);
}

ServIntf::Bytes* Call(ServIntf::TransactEngine_ptr AEngine, CORBA::Long ASession, const std::string& ATask) {
  auto* Data = reinterpret_cast<CORBA::Octet*>(const_cast<char*>(ATask.data()));
  auto Length = static_cast<CORBA::ULong>(ATask.size());
  return AEngine->ProcessJob(ASession, ServIntf::Bytes(Length, Length, Data, false));
}

CORBA::Long Login(ServIntf::TransactEngine_ptr AEngine) {
  ServIntf::Bytes_var Answer = Call(AEngine, 0, LoginTask());
  pugi::xml_document Doc;
  Doc.load_buffer(Answer->get_buffer(), Answer->length());
  return static_cast<CORBA::Long>(Doc.document_element().attribute("SESSION_ID").as_llong(0));
}

double RunRound(ServIntf::TransactEngine_ptr AEngine, CORBA::Long ASession, const std::string& ATask, int ACount) {
  TClock::time_point Start = TClock::now();
  for (int I = 0; I < ACount; ++I) ServIntf::Bytes_var Answer = Call(AEngine, ASession, ATask);
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

int Run(const char* ALocation, int ACount, int ARounds) {
  // The options that servintf.dll gives its ORB (configuration file: none).
  const char* Options[][2] = {{"defaultCharCodeSet", "UTF-8"}, {"defaultWCharCodeSet", "UTF-16"}, {nullptr, nullptr}};
  char Program[] = "corba_stubs_bench", ConfigFlag[] = "-ORBconfigFile", ConfigFile[] = "/dev/null";
  char* Argv[] = {Program, ConfigFlag, ConfigFile, nullptr};
  int Argc = 3;
  CORBA::ORB_var Orb = CORBA::ORB_init(Argc, Argv, "omniORB4", Options);
  CORBA::Object_var Object = Orb->string_to_object(ALocation);
  ServIntf::TransactEngine_var Engine = ServIntf::TransactEngine::_unchecked_narrow(Object);
  CORBA::Long Session = Login(Engine);
  std::string Task = EchoTask();
  std::printf("task %zu bytes, session %ld, %d calls per round\n", Task.size(), static_cast<long>(Session), ACount);
  RunRound(Engine, Session, Task, std::min(ACount, 200));  // warm-up
  std::vector<double> Rates;
  for (int Round = 1; Round <= ARounds; ++Round) {
    Rates.push_back(ACount / RunRound(Engine, Session, Task, ACount));
    std::printf("round %d: direct stubs %.0f calls/s\n", Round, Rates.back());
    std::fflush(stdout);
  }
  std::sort(Rates.begin(), Rates.end());
  std::printf("direct stubs: %.0f calls/s (median)\n", Rates[Rates.size() / 2]);
  Orb->destroy();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: corba_stubs_bench <TransactEngine corbaloc> <count> <rounds>\n");
    return 2;
  }
  try {
    return Run(argv[1], std::atoi(argv[2]), std::max(1, std::atoi(argv[3])));
  } catch (const CORBA::Exception& E) {
    std::fprintf(stderr, "corba_stubs_bench: CORBA::%s\n", E._name());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "corba_stubs_bench: %s\n", E.what());
  }
  return 1;
}
