// What the Google Benchmark programs of bench/ share: the console report that keeps
// the best time of each benchmark and prints the ratio line of RatioLine.h for the
// pairs "<pair>/ours" and "<pair>/peer" (the peer's time over ours: higher is
// better), and the start-up that interleaves the repetitions of different
// benchmarks. One thread.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "RatioLine.h"

// A pair of benchmarks and the smallest ratio that passes.
struct TRatioPair {
  TRatioPair(const char* AName, double ATarget = NoRatioTarget) : Name(AName), Target(ATarget) {}
  std::string Name;
  double Target;
};

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  // ABytesPerIteration: when not 0, each ratio line also gives both throughputs.
  explicit TRatioReporter(std::vector<TRatioPair> APairs, double ABytesPerIteration = 0);

  void ReportRuns(const std::vector<Run>& AReports) override;
  // Prints the ratio lines of the pairs that ran (a filter may leave some out);
  // false when a pair ran only in part or failed.
  bool PrintRatios() const;

 private:
  std::vector<TRatioPair> FPairs;
  double FBytesPerIteration;
  std::map<std::string, double> FBest;
  std::map<std::string, bool> FFailed;
};

// Initialises Google Benchmark with the command line, repetitions of different
// benchmarks interleaved so that a busy moment of a shared machine does not fall on
// one side of a pair only. False for an argument it does not know.
bool InitInterleavedBenchmarks(int argc, char** argv);
