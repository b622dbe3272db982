#include "server/TransferPace.h"

namespace {
// The receive time-out: a transfer that moves fewer bytes a second than this over
// the time-out is stopped.
constexpr uint64_t MinBytesPerSecond = 1;
// Moments are kept at most this often.
constexpr std::chrono::milliseconds MomentStep{100};
}  // namespace

bool TTransferPace::TooSlow(TClock::time_point ANow, uint64_t AMoved, uint64_t AReceived) {
  TMoment Now{ANow, AMoved, AReceived};
  if (FMoments.empty() || Now.Time - FMoments.back().Time >= MomentStep) FMoments.push_back(Now);
  // The oldest moment kept is the last one at least the time-out before now.
  while (FMoments.size() >= 2 && Now.Time - FMoments[1].Time >= FTimeout) FMoments.pop_front();
  const TMoment& Base = FMoments.front();
  if (Now.Time - Base.Time < FTimeout) return false;
  uint64_t Span = static_cast<uint64_t>(FTimeout.count());
  FTrickled = Now.Received > Base.Received;
  return Now.Moved - Base.Moved < Span * MinBytesPerSecond;
}
