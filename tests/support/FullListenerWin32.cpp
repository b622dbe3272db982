#include <winsock2.h>

#include <stdexcept>
#include <string>

#include "FullListener.h"

namespace {

// How long a connection may take to be queued before the queue counts as full.
constexpr int QueuedWithinMs = 1000;
constexpr int MaxQueued = 16;

sockaddr_in LoopbackAddress() {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Address;
}

// Socket handles are small kernel handle values, which an int holds.
SOCKET AsSocket(int ASocket) { return static_cast<SOCKET>(ASocket); }

}  // namespace

TFullListener::TFullListener() {
  WSADATA Data;
  if (WSAStartup(MAKEWORD(2, 2), &Data) != 0) throw std::runtime_error("full listener: WSAStartup");
  SOCKET Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in Address = LoopbackAddress();
  if (Listener == INVALID_SOCKET ||
      bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      listen(Listener, 0) != 0) {
    std::string Error = std::to_string(WSAGetLastError());
    if (Listener != INVALID_SOCKET) closesocket(Listener);
    WSACleanup();
    throw std::runtime_error("full listener: Winsock error " + Error);
  }
  FListener = static_cast<int>(Listener);
  int Length = sizeof Address;
  getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length);
  FPort = ntohs(Address.sin_port);
  // Connections are queued until one is left waiting: the queue is full then.
  for (int I = 0; I < MaxQueued; ++I) {
    SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    FQueued.push_back(static_cast<int>(Socket));
    u_long NonBlocking = 1;
    ioctlsocket(Socket, FIONBIO, &NonBlocking);
    connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
    WSAPOLLFD Poll{Socket, POLLWRNORM, 0};
    if (WSAPoll(&Poll, 1, QueuedWithinMs) == 0) return;
  }
  for (int Socket : FQueued) closesocket(AsSocket(Socket));
  closesocket(Listener);
  WSACleanup();
  throw std::runtime_error("full listener: the queue never filled");
}

TFullListener::~TFullListener() {
  for (int Socket : FQueued) closesocket(AsSocket(Socket));
  closesocket(AsSocket(FListener));
  WSACleanup();
}
