/*
 * Gives the test HTTP server its TCP sockets on Windows: a listener on a loopback port that the
 * system picks, accepted connections, waiting, shutdown and close, and two helpers that find or
 * probe a port. Sockets pass through the interface as int, with -1 for none, and are cast back to
 * SOCKET for each Winsock call. The functions that create a socket start Winsock first; the others
 * work on a handle that came from them.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <string>

#include "TestHttpServer.h"
#include "TestSockets.h"

namespace {

// Winsock is started once for the test program and stays up until it ends.
void StartWinsock() {
  // The language runs this initialiser once, even when several threads arrive together. The result
  // is kept, so after a failed start later calls throw as well.
  static const int Result = [] {
    WSADATA Data;
    return WSAStartup(MAKEWORD(2, 2), &Data);
  }();
  if (Result != 0) throw std::runtime_error("test server: WSAStartup " + std::to_string(Result));
}

sockaddr_in LoopbackAddress(int APort) {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<u_short>(APort));
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Address;
}

int BoundPort(SOCKET ASocket) {
  sockaddr_in Address{};
  int Length = sizeof Address;
  getsockname(ASocket, reinterpret_cast<sockaddr*>(&Address), &Length);
  return ntohs(Address.sin_port);
}

// Socket handles are small kernel handle values, which an int holds.
int AsInt(SOCKET ASocket) { return ASocket == INVALID_SOCKET ? -1 : static_cast<int>(ASocket); }

}  // namespace

int ListenOnLoopback(int& APort) {
  StartWinsock();
  SOCKET Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Port 0 lets the system choose a free port; BoundPort reads the choice back after the bind.
  sockaddr_in Address = LoopbackAddress(0);
  if (Listener == INVALID_SOCKET ||
      bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      listen(Listener, 64) != 0)
    throw std::runtime_error("test server: Winsock error " + std::to_string(WSAGetLastError()));
  APort = BoundPort(Listener);
  return AsInt(Listener);
}

int AcceptConnection(int AListener) {
  for (;;) {
    SOCKET Socket = accept(static_cast<SOCKET>(AListener), nullptr, nullptr);
    if (Socket == INVALID_SOCKET) {
      // The peer dropped a queued connection before it was taken. The listener still works, so the
      // loop waits for the next one; other errors, such as a closed listener, end with -1.
      if (WSAGetLastError() == WSAECONNRESET) continue;
      return -1;
    }
    // Turns off Nagle's delay, so small writes go out at once.
    BOOL One = TRUE;
    setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&One), sizeof One);
    return AsInt(Socket);
  }
}

// Winsock wakes an accept for a close of the listener, not for a shutdown.
void WakeListener(int AListener) { closesocket(static_cast<SOCKET>(AListener)); }

// Empty because WakeListener already closes the handle here; a second close could hit a new socket
// with the same value.
void CloseListener(int) {}

bool PeerStirs(int ASocket, int AMs) {
  WSAPOLLFD Poll{static_cast<SOCKET>(ASocket), POLLRDNORM, 0};
  // Zero means the time ran out. Data, a hang-up and a failed poll all count as a stir.
  return WSAPoll(&Poll, 1, AMs) != 0;
}

void ResetOnClose(int ASocket) {
  // Linger on with zero seconds makes the later closesocket drop unsent data and send a reset
  // instead of an orderly end.
  linger Linger{1, 0};
  setsockopt(static_cast<SOCKET>(ASocket), SOL_SOCKET, SO_LINGER,
             reinterpret_cast<const char*>(&Linger), sizeof Linger);
}

void ShutdownSocket(int ASocket) {
  shutdown(static_cast<SOCKET>(ASocket), SD_BOTH);
  // A receive that waits in another thread is not woken by the shutdown under Wine:
  // it is cancelled.
  CancelIoEx(reinterpret_cast<HANDLE>(static_cast<SOCKET>(ASocket)), nullptr);
}

void CloseSocket(int ASocket) { closesocket(static_cast<SOCKET>(ASocket)); }

int FreeLoopbackPort() {
  StartWinsock();
  SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in Address = LoopbackAddress(0);
  bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  // Read while the socket is still bound; after the close nothing reserves the port.
  int Port = BoundPort(Socket);
  closesocket(Socket);
  return Port;
}

bool PortAccepts(int APort) {
  StartWinsock();
  SOCKET Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in Address = LoopbackAddress(APort);
  bool Result = connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  closesocket(Socket);
  return Result;
}
