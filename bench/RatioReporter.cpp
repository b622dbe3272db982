/*
 * Collects the lowest time per iteration of each benchmark while Google Benchmark reports its
 * runs, then divides those times pair by pair. ReportRuns fills the two maps and PrintRatios reads
 * them, so the ratios must be printed after the benchmarks have run.
 */
#include "RatioReporter.h"

#include <cstdio>

TRatioReporter::TRatioReporter(std::vector<TRatioPair> APairs, double ABytesPerIteration)
    : ConsoleReporter(OO_Tabular), FPairs(std::move(APairs)), FBytesPerIteration(ABytesPerIteration) {}

void TRatioReporter::ReportRuns(const std::vector<Run>& AReports) {
  ConsoleReporter::ReportRuns(AReports);
  for (const Run& R : AReports) {
    // Aggregates such as mean or median are not single runs, and zero iterations would divide by
    // zero below.
    if (R.run_type != Run::RT_Iteration || R.iterations == 0) continue;
    std::string Name = R.run_name.function_name;
    // A failed run that gets this far still updates FBest, so PrintRatios has to look in FFailed
    // too.
    if (R.error_occurred) FFailed[Name] = true;
    double Seconds = R.real_accumulated_time / static_cast<double>(R.iterations);
    auto Found = FBest.find(Name);
    if (Found == FBest.end() || Seconds < Found->second) FBest[Name] = Seconds;
  }
}

bool TRatioReporter::PrintRatios() const {
  bool Complete = true;
  for (const TRatioPair& Pair : FPairs) {
    std::string Ours = Pair.Name + "/ours", Peer = Pair.Name + "/peer";
    if (!FBest.count(Ours) && !FBest.count(Peer)) continue;
    if (!FBest.count(Ours) || !FBest.count(Peer) || FFailed.count(Ours) || FFailed.count(Peer)) {
      std::printf("ratio %s: not measured\n", Pair.Name.c_str());
      Complete = false;
      continue;
    }
    // Peer 0.004 s and ours 0.002 s give 2.00; with 1e6 bytes per iteration that is 0.25 against
    // 0.50 GB/s.
    double Ratio = FBest.at(Peer) / FBest.at(Ours);
    std::string What = "peer time / our time";
    if (FBytesPerIteration > 0) {
      char Speeds[128];
      std::snprintf(Speeds, sizeof Speeds, "our throughput / peer's: ours %.2f GB/s, peer %.2f GB/s",
                    FBytesPerIteration / FBest.at(Ours) / 1e9, FBytesPerIteration / FBest.at(Peer) / 1e9);
      What = Speeds;
    }
    std::printf("%s\n", RatioLine(Pair.Name, Ratio, What, Pair.Target).c_str());
  }
  return Complete;
}

bool InitInterleavedBenchmarks(int argc, char** argv) {
  std::vector<char*> Args(argv, argv + argc);
  std::string Interleave = "--benchmark_enable_random_interleaving=true";
  // Placed before the user's arguments, so the same flag on the command line is parsed later and
  // wins.
  Args.insert(Args.begin() + 1, Interleave.data());
  int ArgCount = static_cast<int>(Args.size());
  benchmark::Initialize(&ArgCount, Args.data());
  return !benchmark::ReportUnrecognizedArguments(ArgCount, Args.data());
}
