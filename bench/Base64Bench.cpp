// Speed of the base64 coder on the chunks of a download (100000 bytes, 133336
// characters) against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock on the same data,
// in one run. Throughput is counted in raw bytes (bytes_per_second). After the
// benchmarks one line per pair is printed: "ratio <name>: <peer time / our time>".
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Base64.h"
#include "XorShift.h"

namespace {

constexpr size_t ChunkSize = 100000;

struct TBenchData {
  std::string Bytes;
  std::string Text;
};

TBenchData Prepare() {
  TXorShift Random;
  TBenchData Data;
  while (Data.Bytes.size() < ChunkSize) Data.Bytes.push_back(static_cast<char>(Random.Next() >> 32));
  Data.Text = EncodeBase64(Data.Bytes);
  std::string Check;
  if (!DecodeBase64(Data.Text, Check) || Check != Data.Bytes) throw std::runtime_error("base64 does not round-trip");
  return Data;
}

const unsigned char* Unsigned(const std::string& AText) {
  return reinterpret_cast<const unsigned char*>(AText.data());
}

void Register(const TBenchData& AData) {
  using benchmark::State;
  auto Configure = [](benchmark::internal::Benchmark* ABench) { ABench->UseRealTime()->Repetitions(5); };
  Configure(benchmark::RegisterBenchmark("encode/ours", [&AData](State& S) {
    std::string Text;
    for (auto _ : S) {
      Text.clear();  // as the peer server does: one text, appended to
      AppendBase64(AData.Bytes, Text);
      benchmark::DoNotOptimize(Text.data());
    }
    S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * ChunkSize));
  }));
  Configure(benchmark::RegisterBenchmark("encode/peer", [&AData](State& S) {
    std::vector<unsigned char> Text(AData.Text.size() + 1);
    for (auto _ : S) {
      EVP_EncodeBlock(Text.data(), Unsigned(AData.Bytes), static_cast<int>(ChunkSize));
      benchmark::DoNotOptimize(Text.data());
    }
    S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * ChunkSize));
  }));
  Configure(benchmark::RegisterBenchmark("decode/ours", [&AData](State& S) {
    std::string Bytes;
    for (auto _ : S) {
      if (!DecodeBase64(AData.Text, Bytes)) S.SkipWithError("refused");
      benchmark::DoNotOptimize(Bytes.data());
    }
    S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * ChunkSize));
  }));
  Configure(benchmark::RegisterBenchmark("decode/peer", [&AData](State& S) {
    std::vector<unsigned char> Bytes(AData.Text.size());
    for (auto _ : S) {
      if (EVP_DecodeBlock(Bytes.data(), Unsigned(AData.Text), static_cast<int>(AData.Text.size())) < 0)
        S.SkipWithError("refused");
      benchmark::DoNotOptimize(Bytes.data());
    }
    S.SetBytesProcessed(static_cast<int64_t>(S.iterations() * ChunkSize));
  }));
}

// The console report, plus the best time per iteration of each benchmark over its
// repetitions (the least disturbed by other work on the machine).
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& AReports) override {
    ConsoleReporter::ReportRuns(AReports);
    for (const Run& R : AReports) {
      if (R.run_type != Run::RT_Iteration || R.iterations == 0) continue;
      std::string Name = R.run_name.function_name;
      if (R.error_occurred) FFailed[Name] = true;
      double Seconds = R.real_accumulated_time / static_cast<double>(R.iterations);
      auto Found = FBest.find(Name);
      if (Found == FBest.end() || Seconds < Found->second) FBest[Name] = Seconds;
    }
  }

  // Prints the ratio lines and the best throughput of the pairs that ran; false when
  // a pair ran only in part or failed.
  bool PrintRatios() const {
    bool Complete = true;
    for (const char* Pair : {"encode", "decode"}) {
      std::string Ours = std::string(Pair) + "/ours", Peer = std::string(Pair) + "/peer";
      if (!FBest.count(Ours) && !FBest.count(Peer)) continue;
      if (!FBest.count(Ours) || !FBest.count(Peer) || FFailed.count(Ours) || FFailed.count(Peer)) {
        std::printf("ratio %s: not measured\n", Pair);
        Complete = false;
        continue;
      }
      std::printf("ratio %s: %.2f (ours %.2f GB/s, peer %.2f GB/s)\n", Pair, FBest.at(Peer) / FBest.at(Ours),
                  ChunkSize / FBest.at(Ours) / 1e9, ChunkSize / FBest.at(Peer) / 1e9);
    }
    return Complete;
  }

 private:
  std::map<std::string, double> FBest;
  std::map<std::string, bool> FFailed;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of different benchmarks are interleaved, so that a busy moment of the
  // shared machine does not fall on one side of a pair only.
  std::vector<char*> Args(argv, argv + argc);
  std::string Interleave = "--benchmark_enable_random_interleaving=true";
  Args.insert(Args.begin() + 1, Interleave.data());
  int ArgCount = static_cast<int>(Args.size());
  benchmark::Initialize(&ArgCount, Args.data());
  if (benchmark::ReportUnrecognizedArguments(ArgCount, Args.data())) return 1;

  const TBenchData Data = Prepare();
  Register(Data);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return Reporter.PrintRatios() ? 0 : 1;
}
