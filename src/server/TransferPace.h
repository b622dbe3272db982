// The receive time-out of one transfer: once its connection is ready, a transfer is
// too slow when fewer than a byte a second moved (sent and received) over the last
// time-out, so that an answer that never comes and one that trickles in both end.
// The back-end tells it now and then (at least about once a second) how many bytes
// have moved. Owned by one transfer; one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

class TTransferPace {
 public:
  using TClock = std::chrono::steady_clock;

  TTransferPace() = default;
  explicit TTransferPace(std::chrono::seconds ATimeout) : FTimeout(ATimeout) {}
  // AMoved: bytes sent and received by ANow; AReceived: of them received. True when
  // the transfer is too slow.
  bool TooSlow(TClock::time_point ANow, uint64_t AMoved, uint64_t AReceived);
  // After TooSlow gave true: whether some bytes of the answer came in that time.
  bool Trickled() const { return FTrickled; }

 private:
  struct TMoment {
    TClock::time_point Time;
    uint64_t Moved;
    uint64_t Received;
  };
  std::chrono::seconds FTimeout{0};
  bool FTrickled = false;
  // Moments since the connection was ready, the oldest first: the last one at least
  // the time-out old and those after it.
  std::deque<TMoment> FMoments;
};
