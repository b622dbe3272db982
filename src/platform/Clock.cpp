/*
 * Blocks the calling thread; zero or negative pauses return at once.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

void TSystemClock::Sleep(int AMilliseconds) {
  if (AMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}
