#include "LinkRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// The bytes that one connection may hold on the link per direction.
constexpr size_t MaxHeld = 1u << 20;
constexpr size_t BlockSize = 16384;

// A block on its way: its bytes (none for the end of the stream) and its arrival.
struct TBlock {
  std::string Bytes;
  TClock::time_point Arrival;
  bool End = false;
};

// The blocks of one direction of one connection, from its reader to its writer.
class TPipe {
 public:
  void Put(TBlock ABlock) {
    std::unique_lock<std::mutex> Guard(FLock);
    FRoom.wait(Guard, [this] { return FHeld < MaxHeld || FClosed; });
    if (FClosed) return;  // the far end is gone: the bytes go nowhere
    FHeld += ABlock.Bytes.size();
    FBlocks.push_back(std::move(ABlock));
    FReady.notify_one();
  }
  // The next block, once it has arrived; false when the pipe is closed.
  bool Take(TBlock& ABlock) {
    std::unique_lock<std::mutex> Guard(FLock);
    for (;;) {
      FReady.wait(Guard, [this] { return !FBlocks.empty() || FClosed; });
      if (FClosed) return false;
      TClock::time_point Arrival = FBlocks.front().Arrival;
      if (TClock::now() >= Arrival) break;
      FReady.wait_until(Guard, Arrival, [this] { return FClosed; });
    }
    ABlock = std::move(FBlocks.front());
    FBlocks.pop_front();
    FHeld -= ABlock.Bytes.size();
    FRoom.notify_one();
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> Guard(FLock);
    FClosed = true;
    FReady.notify_all();
    FRoom.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FReady, FRoom;
  std::deque<TBlock> FBlocks;
  size_t FHeld = 0;
  bool FClosed = false;
};

bool WriteAll(int AFd, const std::string& ABytes) {
  size_t Done = 0;
  while (Done < ABytes.size()) {
    ssize_t Written = send(AFd, ABytes.data() + Done, ABytes.size() - Done, MSG_NOSIGNAL);
    if (Written < 0 && errno == EINTR) continue;
    if (Written <= 0) return false;
    Done += static_cast<size_t>(Written);
  }
  return true;
}

// Reads AFrom and hands its bytes to the link; the end of the stream goes last.
void ReadSide(int AFrom, TLinkDirection& ALink, TPipe& APipe) {
  std::string Buffer(BlockSize, '\0');
  for (;;) {
    ssize_t Read = recv(AFrom, Buffer.data(), Buffer.size(), 0);
    if (Read < 0 && errno == EINTR) continue;
    if (Read <= 0) {
      APipe.Put({{}, ALink.Arrival(0), true});
      return;
    }
    size_t Bytes = static_cast<size_t>(Read);
    APipe.Put({Buffer.substr(0, Bytes), ALink.Arrival(Bytes), false});
  }
}

// Writes what arrives to ATo; the end of the stream shuts its sending side.
void WriteSide(int ATo, TPipe& APipe) {
  TBlock Block;
  while (APipe.Take(Block)) {
    if (Block.End) {
      shutdown(ATo, SHUT_WR);
      return;
    }
    if (!WriteAll(ATo, Block.Bytes)) {
      shutdown(ATo, SHUT_RDWR);  // the peer is gone: its reader ends too
      APipe.Close();
      return;
    }
  }
}

int ConnectTo(int APort) {
  int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return -1;
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

void NoDelay(int AFd) {
  int On = 1;
  setsockopt(AFd, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
}

// One connection: two directions, each a reader and a writer; the sockets close
// when all four have ended.
void Relay(int AClient, int ATarget, TLinkDirection& AUp, TLinkDirection& ADown, double ADelayMs) {
  NoDelay(AClient);
  NoDelay(ATarget);
  // Over the link, the handshake takes a round trip before the first bytes go:
  // what the client has sent meanwhile waits in the socket.
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(2 * ADelayMs));
  TPipe Up, Down;
  std::thread UpWriter([&] { WriteSide(ATarget, Up); });
  std::thread DownWriter([&] { WriteSide(AClient, Down); });
  std::thread DownReader([&] { ReadSide(ATarget, ADown, Down); });
  ReadSide(AClient, AUp, Up);
  UpWriter.join();
  DownReader.join();
  DownWriter.join();
  close(AClient);
  close(ATarget);
}

}  // namespace

TClock::time_point TLinkDirection::Arrival(size_t ABytes) {
  FBytes += ABytes;
  std::lock_guard<std::mutex> Guard(FLock);
  TClock::time_point Now = TClock::now();
  TClock::time_point Start = std::max(Now, FFree);
  if (FSettings.RateMbit > 0)
    FFree = Start + std::chrono::duration_cast<TClock::duration>(
                        std::chrono::duration<double, std::micro>(static_cast<double>(ABytes) * 8 / FSettings.RateMbit));
  else
    FFree = Start;
  return FFree + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double, std::milli>(FSettings.DelayMs));
}

TLinkRelay::TLinkRelay(const TLinkSettings& ASettings) : FSettings(ASettings), FUp(ASettings), FDown(ASettings) {}

TLinkRelay::~TLinkRelay() {
  for (const TForward& Forward : FForwards) close(Forward.Listener);
}

int TLinkRelay::Forward(int AListenPort, int ATargetPort) {
  int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int On = 1;
  setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(AListenPort));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  if (bind(Fd, reinterpret_cast<sockaddr*>(&Address), Length) != 0 || listen(Fd, 64) != 0 ||
      getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    std::string Error = std::strerror(errno);
    close(Fd);
    throw std::runtime_error("cannot listen on port " + std::to_string(AListenPort) + ": " + Error);
  }
  FForwards.push_back({Fd, ATargetPort});
  return ntohs(Address.sin_port);
}

void TLinkRelay::Serve() {
  std::vector<pollfd> Polled;
  for (const TForward& Forward : FForwards) Polled.push_back({Forward.Listener, POLLIN, 0});
  while (!FStopping.load()) {
    if (poll(Polled.data(), Polled.size(), 200) <= 0) continue;
    for (size_t I = 0; I < Polled.size(); ++I)
      if (Polled[I].revents & POLLIN) Accept(FForwards[I]);
  }
}

void TLinkRelay::Accept(const TForward& AForward) {
  int Client = accept4(AForward.Listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (Client < 0) return;
  int Target = ConnectTo(AForward.Target);
  if (Target < 0) {
    close(Client);  // nothing listens there: the client sees the connection end
    return;
  }
  // The connection's threads end with it; the link outlives them (Serve returns
  // only as the process ends).
  std::thread(Relay, Client, Target, std::ref(FUp), std::ref(FDown), FSettings.DelayMs).detach();
}
