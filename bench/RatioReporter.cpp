#include "RatioReporter.h"

#include <cstdio>

TRatioReporter::TRatioReporter(std::vector<std::string> APairs, double ABytesPerIteration)
    : ConsoleReporter(OO_Tabular), FPairs(std::move(APairs)), FBytesPerIteration(ABytesPerIteration) {}

void TRatioReporter::ReportRuns(const std::vector<Run>& AReports) {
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

bool TRatioReporter::PrintRatios() const {
  bool Complete = true;
  for (const std::string& Pair : FPairs) {
    std::string Ours = Pair + "/ours", Peer = Pair + "/peer";
    if (!FBest.count(Ours) && !FBest.count(Peer)) continue;
    if (!FBest.count(Ours) || !FBest.count(Peer) || FFailed.count(Ours) || FFailed.count(Peer)) {
      std::printf("ratio %s: not measured\n", Pair.c_str());
      Complete = false;
      continue;
    }
    double Ratio = FBest.at(Peer) / FBest.at(Ours);
    if (FBytesPerIteration > 0)
      std::printf("ratio %s: %.2f (ours %.2f GB/s, peer %.2f GB/s)\n", Pair.c_str(), Ratio,
                  FBytesPerIteration / FBest.at(Ours) / 1e9, FBytesPerIteration / FBest.at(Peer) / 1e9);
    else
      std::printf("ratio %s: %.2f\n", Pair.c_str(), Ratio);
  }
  return Complete;
}

bool InitInterleavedBenchmarks(int argc, char** argv) {
  std::vector<char*> Args(argv, argv + argc);
  std::string Interleave = "--benchmark_enable_random_interleaving=true";
  Args.insert(Args.begin() + 1, Interleave.data());
  int ArgCount = static_cast<int>(Args.size());
  benchmark::Initialize(&ArgCount, Args.data());
  return !benchmark::ReportUnrecognizedArguments(ArgCount, Args.data());
}
