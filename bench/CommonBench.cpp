// Speed of the common services against the system's own tools, measured in one run:
// FileCRC32 against "cksum -a crc" over a 1 GiB file in the page cache, and
// CompressBytes / DecompressBytes against "gzip -6" / "gzip -d" over the same 64 MiB of
// mixed bytes. After the benchmarks one ratio line per pair is printed (RatioLine.h:
// the peer's time over ours, higher is better).
// The test files live in a temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/CompressionUtils.h"
#include "common/NSysUtils.h"
#include "TestSupport.h"
#include "RatioReporter.h"
#include "XorShift.h"

namespace {

constexpr size_t CrcFileSize = size_t(1) << 30;
constexpr size_t MixedSize = size_t(64) << 20;
constexpr size_t SegmentSize = size_t(256) << 10;


void AppendRandom(std::string& AOut, size_t ACount, TXorShift& ARandom) {
  for (size_t I = 0; I < ACount; I += 8) {
    uint64_t Value = ARandom.Next();
    for (size_t J = 0; J < 8 && I + J < ACount; ++J) AOut.push_back(static_cast<char>(Value >> (8 * J)));
  }
}

// Lines like the catalogues and results that travel to and from the server.
void AppendTextLike(std::string& AOut, size_t ACount, TXorShift& ARandom) {
  static const char* const Words[] = {"client", "report", "package", "control", "settings",
                                      "server", "module",  "help",    "tools",   "document",
                                      "update", "record",  "field",   "value",   "index"};
  const size_t WordCount = sizeof Words / sizeof Words[0];
  size_t End = AOut.size() + ACount;
  while (AOut.size() < End) {
    uint64_t R = ARandom.Next();
    std::string Line = "<FILE NAME=\"bin\\" + std::string(Words[R % WordCount]) + "_" +
                       std::string(Words[(R >> 8) % WordCount]) + std::to_string((R >> 16) % 500) +
                       ".bpl\" SIZE=\"" + std::to_string((R >> 24) % 10000000) +
                       "\" DATE=\"2024-0" + std::to_string(1 + (R >> 48) % 9) + "-1" +
                       std::to_string((R >> 52) % 10) + "T10:" + std::to_string(10 + (R >> 56) % 50) +
                       ":00.000\"/>\r\n";
    AOut.append(Line, 0, std::min(Line.size(), End - AOut.size()));
  }
}

// Three text-like segments for every random one; ends with ">" so that the
// unpacked payload is not trimmed.
std::string MakeMixedBytes() {
  TXorShift Random;
  std::string Bytes;
  Bytes.reserve(MixedSize);
  for (size_t Segment = 0; Bytes.size() < MixedSize; ++Segment) {
    if (Segment % 4 == 3)
      AppendRandom(Bytes, SegmentSize, Random);
    else
      AppendTextLike(Bytes, SegmentSize, Random);
  }
  Bytes.resize(MixedSize);
  Bytes.back() = '>';
  return Bytes;
}

void WriteCrcFile(const std::string& APath) {
  TXorShift Random;
  std::string Block;
  AppendRandom(Block, 1 << 20, Random);
  std::ofstream File(APath, std::ios::binary | std::ios::trunc);
  for (size_t Written = 0; Written < CrcFileSize; Written += Block.size()) {
    Block[Written >> 20 & 0xFFFF] ^= 0x5A;
    File.write(Block.data(), static_cast<std::streamsize>(Block.size()));
  }
  if (!File.flush()) throw std::runtime_error("cannot write " + APath);
}

// The files and buffers that the benchmarks share; removed with the folder.
struct TBenchData {
  TTempDir Dir;
  std::string CrcFile = Dir / "crc.bin";
  std::string MixedFile = Dir / "mixed.bin";
  std::string PackedFile = Dir / "mixed.gz";
  std::string Mixed;
  std::string Packed;
};

void Prepare(TBenchData& AData) {
  WriteCrcFile(AData.CrcFile);
  AData.Mixed = MakeMixedBytes();
  WriteFile(AData.MixedFile, AData.Mixed);
  AData.Packed = AData.Mixed;
  CompressBytes(AData.Packed, GzipMarker);
  std::string Check = AData.Packed;
  DecompressBytes(Check, 6);
  if (Check != AData.Mixed) throw std::runtime_error("packed bytes do not unpack to the original");
  // gzip reads the same member, without the marker.
  WriteFile(AData.PackedFile, AData.Packed.substr(6));
  // Both files are read once so that they sit in the page cache.
  FileCRC32(AData.MixedFile);
  FileCRC32(AData.PackedFile);
  FileCRC32(AData.CrcFile);
}

void RunPeer(benchmark::State& AState, const std::string& ACommand) {
  for (auto _ : AState) {
    if (RunCommand(ACommand) != 0) {
      AState.SkipWithError(("failed: " + ACommand).c_str());
      break;
    }
  }
}

std::string Quoted(const std::string& APath) { return "'" + APath + "'"; }

void Register(TBenchData& AData) {
  using benchmark::State;
  auto Configure = [](benchmark::internal::Benchmark* ABench, int AIterations) {
    ABench->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(AIterations)->Repetitions(3);
  };
  Configure(benchmark::RegisterBenchmark("crc32/ours", [&AData](State& S) {
              for (auto _ : S) benchmark::DoNotOptimize(FileCRC32(AData.CrcFile));
            }), 5);
  Configure(benchmark::RegisterBenchmark("crc32/peer", [&AData](State& S) {
              RunPeer(S, "cksum -a crc " + Quoted(AData.CrcFile) + " >/dev/null");
            }), 5);
  Configure(benchmark::RegisterBenchmark("deflate/ours", [&AData](State& S) {
              for (auto _ : S) {
                S.PauseTiming();
                std::string Bytes = AData.Mixed;
                S.ResumeTiming();
                CompressBytes(Bytes, GzipMarker);
                benchmark::DoNotOptimize(Bytes.data());
              }
            }), 1);
  Configure(benchmark::RegisterBenchmark("deflate/peer", [&AData](State& S) {
              RunPeer(S, "gzip -6 -n -c " + Quoted(AData.MixedFile) + " >/dev/null");
            }), 1);
  Configure(benchmark::RegisterBenchmark("inflate/ours", [&AData](State& S) {
              for (auto _ : S) {
                S.PauseTiming();
                std::string Bytes = AData.Packed;
                S.ResumeTiming();
                DecompressBytes(Bytes, 6);
                benchmark::DoNotOptimize(Bytes.data());
              }
            }), 3);
  Configure(benchmark::RegisterBenchmark("inflate/peer", [&AData](State& S) {
              RunPeer(S, "gzip -d -c " + Quoted(AData.PackedFile) + " >/dev/null");
            }), 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (!InitInterleavedBenchmarks(argc, argv)) return 1;

  TBenchData Data;
  Prepare(Data);
  Register(Data);
  TRatioReporter Reporter({"crc32", "deflate", "inflate"});
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return Reporter.PrintRatios() ? 0 : 1;
}
