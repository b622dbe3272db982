// TLinkRelay: a link emulator for benchmarks and tests on one machine. It accepts
// TCP connections on 127.0.0.1 ports and forwards each to a port of 127.0.0.1, as
// if over one slow link: in each direction the bytes of all connections share the
// link's rate (each block waits for the link to be free, then takes its size at
// the rate) and arrive a one-way delay after they have left. A connection holds at
// most a bounded amount of bytes on the link per direction; its reader waits for
// room, so the sender meets back pressure as over a real path. A new connection
// passes its first bytes on a round trip late, as a handshake would. The end of a
// stream (or a reset) is passed on in order after the bytes before it.
// Set up and serve from one thread; every connection has threads of its own,
// which end with it; Stop ends the serving (connections still open end with the
// process).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TLinkSettings {
  double DelayMs = 0;   // one way, each direction
  double RateMbit = 0;  // each direction; 0: no limit
};

// One direction of the link: when it is free again.
class TLinkDirection {
 public:
  explicit TLinkDirection(const TLinkSettings& ASettings) : FSettings(ASettings) {}
  // The moment when a block of ABytes handed over now arrives at the far end.
  std::chrono::steady_clock::time_point Arrival(size_t ABytes);
  // The bytes that have gone this way.
  uint64_t Bytes() const { return FBytes.load(); }

 private:
  TLinkSettings FSettings;
  std::mutex FLock;
  std::chrono::steady_clock::time_point FFree{};  // guarded by FLock
  std::atomic<uint64_t> FBytes{0};
};

class TLinkRelay {
 public:
  explicit TLinkRelay(const TLinkSettings& ASettings);
  ~TLinkRelay();
  TLinkRelay(const TLinkRelay&) = delete;
  TLinkRelay& operator=(const TLinkRelay&) = delete;

  // Listens on 127.0.0.1:AListenPort (0: a free port) and forwards there to
  // 127.0.0.1:ATargetPort; gives the port listened on. Raises std::runtime_error.
  int Forward(int AListenPort, int ATargetPort);
  // Serves the forwards until Stop (from another thread or a signal's flag).
  void Serve();
  void Stop() { FStopping.store(true); }
  // The bytes that have gone towards the targets and back.
  uint64_t BytesUp() const { return FUp.Bytes(); }
  uint64_t BytesDown() const { return FDown.Bytes(); }

 private:
  struct TForward {
    int Listener = -1;
    int Target = 0;
  };
  void Accept(const TForward& AForward);

  TLinkSettings FSettings;
  TLinkDirection FUp, FDown;  // towards the target, and back
  std::vector<TForward> FForwards;
  std::atomic<bool> FStopping{false};
};
