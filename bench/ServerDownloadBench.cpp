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
//   server_download_bench ranges <url> <bytes> <chunk> <file>
//       fetches the URL in ranges of <chunk> bytes, one request after the other
//       over one kept-alive libcurl handle, writes the bodies to <file> (made anew)
//       and syncs it, as ours writes and commits its file, and prints
//       "seconds <s>" and "cpu_seconds <s>"
//   server_download_bench whole <url> <bytes>
//       the same URL in one request, for scale
//   server_download_bench generate-many <folder> <count>
//       writes <count> files of 1-50 KB (deterministic sizes and bytes) as
//       <folder>/d<n>/f<n>.dat, ten folders, and prints their paths below <folder>,
//       one a line
//   server_download_bench update <port> <client> [<in-flight>]
//       opens the session as "download" does and runs the server engine's whole
//       update of the resource CLIENT into the folder <client> (comparison, every
//       get_file, the durable commit); prints "seconds", "cpu_seconds" (the update
//       alone) and "peak_rss_kib"
//   server_download_bench sync <port> <client> <mask> [<in-flight>]
//       the server engine's whole update of the resource CLIENT (files of <mask>)
//       into the folder <client>, as "update" does, but with the connection
//       settings that a client has by default (answers packed); prints "seconds",
//       "cpu_seconds" and "peak_rss_kib"
//   server_download_bench files <base-url> <list> <folder>
//       fetches each path of the file <list> (one a line) below <base-url>, one
//       request after the other over one kept-alive libcurl handle, writes each body
//       to the same path below <folder>, then syncs the file system; prints
//       "seconds" and "cpu_seconds"
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

// The anonymous session with the peer server on 127.0.0.1:APort over HTTP, answers
// not packed unless APacked, with the connection settings file that the client
// folder would hold.
void OpenSession(const std::string& APort, const std::string& AClient, const std::string& AInFlight,
                 bool APacked = false) {
  InitLogFolder();
  TUpdaterParams::Init();
  RegisterResultHandlers();
  RegisterHttpTransport();
  ConnectionIniPath = AClient + "/Nerim2Clnt.ini";
  std::ofstream(ConnectionIniPath) << "[SERVER]\r\nServerMode=HTTP\r\n"
                                   << (APacked ? "" : "ServerCompression=FALSE\r\n")
                                   << (AInFlight.empty() ? "" : "RequestsInFlight=" + AInFlight + "\r\n")
                                   << "[HTTP]\r\nURL=http://127.0.0.1:" << APort << "/\r\n";
  DefaultServer().Init();
  DefaultServer().OpenNoBody();
  TUpdateEngine::SetExePathOverride(AClient);
}

void PrintTimes(double ASeconds, double ACpu) {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::cout << "seconds " << ASeconds << "\ncpu_seconds " << ACpu << "\npeak_rss_kib " << Usage.ru_maxrss
            << std::endl;
}

int Download(const std::string& APort, const std::string& AClient, const std::string& AName,
             const std::string& AInFlight) {
  OpenSession(APort, AClient, AInFlight);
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
  PrintTimes(Seconds, Cpu);
  return 0;
}

int Update(const std::string& APort, const std::string& AClient, const std::string& AInFlight,
           const std::string& AMask = "d*\\*.DAT", bool APacked = false) {
  OpenSession(APort, AClient, AInFlight, APacked);
  // The masks of the local catalogue, as the server's parameters would give them.
  UpdaterParams().SetResData("<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM><ITEM PATH=\"" +
                             AMask + "\"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
  TUpdateFromServer Engine;
  Engine.Prepare();
  auto Start = TClock::now();
  double CpuStart = CpuSeconds();
  Engine.UpdateFiles({"CLIENT"});
  double Seconds = SecondsSince(Start);
  double Cpu = CpuSeconds() - CpuStart;
  Engine.Finish();
  DefaultServer().Done();
  PrintTimes(Seconds, Cpu);
  return 0;
}

int GenerateMany(const std::string& AFolder, int ACount) {
  TXorShift Random;
  std::vector<uint64_t> Buffer(50 * 1024 / 8 + 1);
  for (int I = 0; I < ACount; ++I) {
    std::string Name = "d" + std::to_string(I % 10) + "/f" + std::to_string(I) + ".dat";
    std::filesystem::create_directories(AFolder + "/d" + std::to_string(I % 10));
    size_t Size = 1024 + Random.Next() % (49 * 1024);
    for (size_t W = 0; W < (Size + 7) / 8; ++W) Buffer[W] = Random.Next();
    std::ofstream Out(AFolder + "/" + Name, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Buffer.data()), static_cast<std::streamsize>(Size));
    if (!Out.flush()) throw std::runtime_error("cannot write " + Name);
    std::cout << Name << "\n";
  }
  return 0;
}

size_t CountBody(char*, size_t ASize, size_t ACount, void* AReceived) {
  *static_cast<uint64_t*>(AReceived) += ASize * ACount;
  return ASize * ACount;
}

// The bodies written to a file, counted.
struct TBodyFile {
  int Fd = -1;
  uint64_t Received = 0;
};

size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* AFile) {
  auto* File = static_cast<TBodyFile*>(AFile);
  size_t Bytes = ASize * ACount, Done = 0;
  while (Done < Bytes) {
    ssize_t Written = write(File->Fd, AData + Done, Bytes - Done);
    if (Written <= 0) return 0;  // libcurl fails the transfer
    Done += static_cast<size_t>(Written);
  }
  File->Received += Bytes;
  return Bytes;
}

// One handle for every request, so that its connection stays open between them.
// With a file, the bodies are written to it; else only counted.
class TRangeClient {
 public:
  explicit TRangeClient(const std::string& AURL, TBodyFile* AFile = nullptr) : FHandle(curl_easy_init()), FFile(AFile) {
    if (!FHandle) throw std::runtime_error("libcurl: no handle");
    curl_easy_setopt(FHandle, CURLOPT_URL, AURL.c_str());
    if (FFile) {
      curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &WriteBody);
      curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, FFile);
    } else {
      curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &CountBody);
      curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, &FReceived);
    }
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
  uint64_t Received() const { return FFile ? FFile->Received : FReceived; }

 private:
  CURL* FHandle;
  TBodyFile* FFile;
  uint64_t FReceived = 0;
};

int Ranges(const std::string& AURL, uint64_t ASize, uint64_t AChunk, const std::string& AFile) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TBodyFile File;
  auto Start = TClock::now();
  double CpuStart = CpuSeconds();
  File.Fd = open(AFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (File.Fd < 0) throw std::runtime_error("cannot create " + AFile);
  TRangeClient Client(AURL, &File);
  for (uint64_t Offset = 0; Offset < ASize; Offset += AChunk)
    Client.Fetch(std::to_string(Offset) + "-" + std::to_string(std::min(Offset + AChunk, ASize) - 1));
  if (fsync(File.Fd) != 0 || close(File.Fd) != 0) throw std::runtime_error("cannot write " + AFile);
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

size_t AppendBody(char* AData, size_t ASize, size_t ACount, void* ABody) {
  static_cast<std::string*>(ABody)->append(AData, ASize * ACount);
  return ASize * ACount;
}

int Files(const std::string& ABaseURL, const std::string& AList, const std::string& AFolder) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::vector<std::string> Names;
  std::ifstream List(AList);
  for (std::string Line; std::getline(List, Line);)
    if (!Line.empty()) Names.push_back(Line);
  CURL* Handle = curl_easy_init();
  if (!Handle) throw std::runtime_error("libcurl: no handle");
  std::string Body;
  curl_easy_setopt(Handle, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(Handle, CURLOPT_WRITEDATA, &Body);
  auto Start = TClock::now();
  double CpuStart = CpuSeconds();
  for (const std::string& Name : Names) {
    Body.clear();
    curl_easy_setopt(Handle, CURLOPT_URL, (ABaseURL + Name).c_str());
    CURLcode Code = curl_easy_perform(Handle);
    if (Code != CURLE_OK) throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(Code));
    std::filesystem::path Path = std::filesystem::path(AFolder) / Name;
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Body.data(), static_cast<std::streamsize>(Body.size()));
    if (!Out.flush()) throw std::runtime_error("cannot write " + Path.string());
  }
  int Folder = open(AFolder.c_str(), O_RDONLY | O_DIRECTORY);
  if (Folder < 0 || syncfs(Folder) != 0) throw std::runtime_error("cannot sync " + AFolder);
  close(Folder);
  double Seconds = SecondsSince(Start);
  double Cpu = CpuSeconds() - CpuStart;
  curl_easy_cleanup(Handle);
  std::cout << "seconds " << Seconds << "\ncpu_seconds " << Cpu << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  try {
    if (Args.size() == 3 && Args[0] == "generate") return Generate(Args[1], std::stoull(Args[2]));
    if ((Args.size() == 4 || Args.size() == 5) && Args[0] == "download")
      return Download(Args[1], Args[2], Args[3], Args.size() == 5 ? Args[4] : "");
    if (Args.size() == 5 && Args[0] == "ranges")
      return Ranges(Args[1], std::stoull(Args[2]), std::stoull(Args[3]), Args[4]);
    if (Args.size() == 3 && Args[0] == "whole") return Whole(Args[1], std::stoull(Args[2]));
    if (Args.size() == 3 && Args[0] == "generate-many") return GenerateMany(Args[1], std::stoi(Args[2]));
    if ((Args.size() == 3 || Args.size() == 4) && Args[0] == "update")
      return Update(Args[1], Args[2], Args.size() == 4 ? Args[3] : "");
    if ((Args.size() == 4 || Args.size() == 5) && Args[0] == "sync")
      return Update(Args[1], Args[2], Args.size() == 5 ? Args[4] : "", Args[3], true);
    if (Args.size() == 4 && Args[0] == "files") return Files(Args[1], Args[2], Args[3]);
  } catch (const std::exception& E) {
    std::cerr << "server_download_bench: " << E.what() << std::endl;
    return 1;
  }
  std::cerr << "usage: server_download_bench generate <file> <bytes> | download <port> <client> <name> [<in-flight>] | "
               "ranges <url> <bytes> <chunk> <file> | whole <url> <bytes> | generate-many <folder> <count> | "
               "update <port> <client> [<in-flight>] | sync <port> <client> <mask> [<in-flight>] | files <base-url> <list> <folder>"
            << std::endl;
  return 2;
}
