// Speed of the base64 coder on the chunks of a download (100000 bytes, 133336
// characters) against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock on the same data,
// in one run. Throughput is counted in raw bytes (bytes_per_second). After the
// benchmarks one ratio line per pair is printed (RatioLine.h: our throughput over
// OpenSSL's, higher is better).
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Base64.h"
#include "RatioReporter.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (!InitInterleavedBenchmarks(argc, argv)) return 1;

  const TBenchData Data = Prepare();
  Register(Data);
  TRatioReporter Reporter({"encode", "decode"}, ChunkSize);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return Reporter.PrintRatios() ? 0 : 1;
}
