// The server engine's chunked download against plain ranged HTTP, for
// bench/server_download.sh, which runs the peer server and nginx over one
// generated file and compares the two in the same run:
//
//   server_download_bench generate <file> <bytes>
//       writes <bytes> deterministic pseudo-random bytes into <file>
//   server_download_bench download <port> <client> <name> [<in-flight>]
//       opens the anonymous session with the peer server on 127.0.0.1:<port> over
//       HTTP (answers not packed; <in-flight> get_file requests in flight, the
//       updater's default without it), fetches <name> into the empty folder <client>
//       with TUpdateFromServer::DownloadFile inside a transaction, commits it and
//       prints "seconds <s>" and "cpu_seconds <s>" (the download alone) and
//       "peak_rss_kib <n>" (the whole process)
//   server_download_bench ranges <url> <bytes> <chunk>
//       fetches the URL in ranges of <chunk> bytes, one request after the other
//       over one kept-alive libcurl handle, the bodies thrown away, and prints
//       "seconds <s>" and "cpu_seconds <s>"
//   server_download_bench whole <url> <bytes>
//       the same URL in one request, for scale
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "common/ClientNames.h"
#include "common/RunLog.h"
#include "jobs/NServerHandlers.h"
#include "server/NServerConnHttp.h"
#include "server/NServerMain.h"
#include "settings/Updater_Params.h"
#include "update/UpdateFromServer.h"
#include "update/UpdaterTransaction.h"
#include "XorShift.h"

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point AStart) {
  return std::chrono::duration<double>(TClock::now() - AStart).count();
}

// The processor time of the process so far, user and system.
double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

int Generate(const std::string& AFile, uint64_t ASize) {
  std::ofstream Out(AFile, std::ios::binary | std::ios::trunc);
  TXorShift Random;
  std::vector<uint64_t> Buffer(1 << 17);
  for (uint64_t Done = 0; Done < ASize;) {
    size_t Words = std::min<uint64_t>(Buffer.size(), (ASize - Done + 7) / 8);
    for (size_t I = 0; I < Words; ++I) Buffer[I] = Random.Next();
    size_t Bytes = std::min<uint64_t>(Words * 8, ASize - Done);
    Out.write(reinterpret_cast<const char*>(Buffer.data()), static_cast<std::streamsize>(Bytes));
    Done += Bytes;
  }
  if (!Out.flush()) throw std::runtime_error("cannot write " + AFile);
  return 0;
}

int Download(const std::string& APort, const std::string& AClient, const std::string& AName,
             const std::string& AInFlight) {
  InitLogFolder();
  TUpdaterParams::Init();
  RegisterResultHandlers();
  RegisterHttpTransport();
  // The connection settings as the client folder would hold them.
  ConnectionIniPath = AClient + "/Nerim2Clnt.ini";
  std::ofstream(ConnectionIniPath) << "[SERVER]\r\nServerMode=HTTP\r\nServerCompression=FALSE\r\n"
                                   << (AInFlight.empty() ? "" : "RequestsInFlight=" + AInFlight + "\r\n")
                                   << "[HTTP]\r\nURL=http://127.0.0.1:" << APort << "/\r\n";
  DefaultServer().Init();
  DefaultServer().OpenNoBody();
  TUpdateEngine::SetExePathOverride(AClient);
  TUpdateFromServer Engine;
  Engine.Prepare();
  double Seconds = 0, Cpu = 0;
  {
    TTransactionScope Transaction;
    auto Start = TClock::now();
    double CpuStart = CpuSeconds();
    Engine.DownloadFile(AName, 0);
    Seconds = SecondsSince(Start);
    Cpu = CpuSeconds() - CpuStart;
    TUpdaterTransaction::GlobalCommitChanges();
  }
  Engine.Finish();
  DefaultServer().Done();
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::cout << "seconds " << Seconds << "\ncpu_seconds " << Cpu << "\npeak_rss_kib " << Usage.ru_maxrss << std::endl;
  return 0;
}

size_t CountBody(char*, size_t ASize, size_t ACount, void* AReceived) {
  *static_cast<uint64_t*>(AReceived) += ASize * ACount;
  return ASize * ACount;
}

// One handle for every request, so that its connection stays open between them.
class TRangeClient {
 public:
  explicit TRangeClient(const std::string& AURL) : FHandle(curl_easy_init()) {
    if (!FHandle) throw std::runtime_error("libcurl: no handle");
    curl_easy_setopt(FHandle, CURLOPT_URL, AURL.c_str());
    curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &CountBody);
    curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, &FReceived);
  }
  ~TRangeClient() { curl_easy_cleanup(FHandle); }
  TRangeClient(const TRangeClient&) = delete;
  TRangeClient& operator=(const TRangeClient&) = delete;

  // An empty range fetches the whole resource.
  void Fetch(const std::string& ARange) {
    curl_easy_setopt(FHandle, CURLOPT_RANGE, ARange.empty() ? nullptr : ARange.c_str());
    CURLcode Code = curl_easy_perform(FHandle);
    if (Code != CURLE_OK) throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(Code));
  }
  uint64_t Received() const { return FReceived; }

 private:
  CURL* FHandle;
  uint64_t FReceived = 0;
};

int Ranges(const std::string& AURL, uint64_t ASize, uint64_t AChunk) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TRangeClient Client(AURL);
  auto Start = TClock::now();
  double CpuStart = CpuSeconds();
  for (uint64_t Offset = 0; Offset < ASize; Offset += AChunk)
    Client.Fetch(std::to_string(Offset) + "-" + std::to_string(std::min(Offset + AChunk, ASize) - 1));
  double Seconds = SecondsSince(Start);
  double Cpu = CpuSeconds() - CpuStart;
  if (Client.Received() != ASize) throw std::runtime_error("received " + std::to_string(Client.Received()) + " bytes");
  std::cout << "seconds " << Seconds << "\ncpu_seconds " << Cpu << std::endl;
  return 0;
}

int Whole(const std::string& AURL, uint64_t ASize) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TRangeClient Client(AURL);
  auto Start = TClock::now();
  Client.Fetch("");
  double Seconds = SecondsSince(Start);
  if (Client.Received() != ASize) throw std::runtime_error("received " + std::to_string(Client.Received()) + " bytes");
  std::cout << "seconds " << Seconds << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  try {
    if (Args.size() == 3 && Args[0] == "generate") return Generate(Args[1], std::stoull(Args[2]));
    if ((Args.size() == 4 || Args.size() == 5) && Args[0] == "download")
      return Download(Args[1], Args[2], Args[3], Args.size() == 5 ? Args[4] : "");
    if (Args.size() == 4 && Args[0] == "ranges") return Ranges(Args[1], std::stoull(Args[2]), std::stoull(Args[3]));
    if (Args.size() == 3 && Args[0] == "whole") return Whole(Args[1], std::stoull(Args[2]));
  } catch (const std::exception& E) {
    std::cerr << "server_download_bench: " << E.what() << std::endl;
    return 1;
  }
  std::cerr << "usage: server_download_bench generate <file> <bytes> | download <port> <client> <name> [<in-flight>] | "
               "ranges <url> <bytes> <chunk> | whole <url> <bytes>"
            << std::endl;
  return 2;
}
