/*
 * Measures a round as the difference between two readings of the steady clock and of getrusage,
 * and reduces many rounds to a median. The stopwatch keeps its AWho so that both processor
 * readings cover the same processes.
 */
#include "RoundTiming.h"

#include <sys/resource.h>

#include <algorithm>

double CpuSeconds(int AWho) {
  rusage Usage{};
  getrusage(AWho, &Usage);
  auto Seconds = [](const timeval& ATime) {
    return static_cast<double>(ATime.tv_sec) + ATime.tv_usec / 1e6;
  };
  return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

TStopwatch::TStopwatch(int AWho)
    : FWho(AWho), FStart(std::chrono::steady_clock::now()), FCpuStart(CpuSeconds(AWho)) {}

TTiming TStopwatch::Elapsed() const {
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count(),
          CpuSeconds(FWho) - FCpuStart};
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  // For 1, 2, 4, 10 Mid is 2, giving (2 + 4) / 2 = 3.
  size_t Mid = AValues.size() / 2;
  return AValues.size() % 2 ? AValues[Mid] : (AValues[Mid - 1] + AValues[Mid]) / 2;
}

double MedianOf(const std::vector<TTiming>& ATimings, double TTiming::*AField) {
  std::vector<double> Values;
  for (const TTiming& Timing : ATimings) Values.push_back(Timing.*AField);
  return Median(Values);
}
