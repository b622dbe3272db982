// The clock through which code that waits on a schedule (the polling of background
// server jobs) pauses, so that tests can put in a clock that records the pauses
// instead of sleeping. The system clock keeps no state; any thread may call it.
#pragma once

class IClock {
 public:
  virtual ~IClock() = default;
  // Pauses the calling thread for the given number of milliseconds.
  virtual void Sleep(int AMilliseconds) = 0;
};

// Sleeps for real.
class TSystemClock : public IClock {
 public:
  void Sleep(int AMilliseconds) override;
};
