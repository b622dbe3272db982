// The timing of the alternating rounds of the round-trip benchmarks: the wall-clock
// time of a round (the rate is measured in it) and the processor time (user and
// system) of the client in it, which shows the client's own work and which the
// load of a shared machine disturbs less; and the medians over the rounds. One
// thread.
#pragma once

#include <chrono>
#include <vector>

struct TTiming {
  double Wall = 0;
  double Cpu = 0;
};

// Processor seconds of this process (RUSAGE_SELF) or of its ended children
// (RUSAGE_CHILDREN).
double CpuSeconds(int AWho);

// Started when made; Elapsed gives the wall-clock and processor time since.
class TStopwatch {
 public:
  explicit TStopwatch(int AWho);
  TTiming Elapsed() const;

 private:
  int FWho;
  std::chrono::steady_clock::time_point FStart;
  double FCpuStart;
};

// The median of a list that is not empty.
double Median(std::vector<double> AValues);
// The median of one field over the timings.
double MedianOf(const std::vector<TTiming>& ATimings, double TTiming::*AField);
