#include "TestSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TestHttpServer.h"

namespace {

sockaddr_in LoopbackAddress(int APort) {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Address;
}

int BoundPort(int ASocket) {
  sockaddr_in Address{};
  socklen_t Length = sizeof Address;
  getsockname(ASocket, reinterpret_cast<sockaddr*>(&Address), &Length);
  return ntohs(Address.sin_port);
}

}  // namespace

int ListenOnLoopback(int& APort) {
  int Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address = LoopbackAddress(0);
  if (Listener < 0 || bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      listen(Listener, 64) != 0)
    throw std::runtime_error(std::string("test server: ") + std::strerror(errno));
  APort = BoundPort(Listener);
  return Listener;
}

int AcceptConnection(int AListener) {
  for (;;) {
    int Socket = accept4(AListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (Socket < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    int One = 1;
    setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
    return Socket;
  }
}

void WakeListener(int AListener) { shutdown(AListener, SHUT_RDWR); }

void CloseListener(int AListener) { close(AListener); }

bool PeerStirs(int ASocket, int AMs) {
  pollfd Poll{ASocket, POLLRDHUP, 0};
  return poll(&Poll, 1, AMs) != 0;
}

void ResetOnClose(int ASocket) {
  linger Linger{1, 0};
  setsockopt(ASocket, SOL_SOCKET, SO_LINGER, &Linger, sizeof Linger);
}

void ShutdownSocket(int ASocket) { shutdown(ASocket, SHUT_RDWR); }

void CloseSocket(int ASocket) { close(ASocket); }

int FreeLoopbackPort() {
  int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address = LoopbackAddress(0);
  bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  int Port = BoundPort(Socket);
  close(Socket);
  return Port;
}

bool PortAccepts(int APort) {
  int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address = LoopbackAddress(APort);
  bool Result = connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  close(Socket);
  return Result;
}
