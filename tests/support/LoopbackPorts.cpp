/*
 * Tests TCP ports with short-lived sockets: one function lets the system choose a loopback port
 * and gives it back, the other waits a bounded time for a connection; each call closes its own
 * socket before it ends, so nothing passes between calls.
 */
#include "LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// How long a connection may take to count as made at once.
constexpr int ConnectedWithinMs = 500;

[[noreturn]] void RaiseSocketError(const std::string& AWhat) {
  throw std::runtime_error(AWhat + ": " + std::strerror(errno));
}

}  // namespace

int ClosedPort() {
  int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0) RaiseSocketError("closed port: socket");
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  // The port in Address is still 0, which lets bind choose a free one; getsockname then writes the
  // choice back.
  if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    // close may change errno, and RaiseSocketError builds its message from it.
    int Error = errno;
    close(Socket);
    errno = Error;
    RaiseSocketError("closed port: bind");
  }
  close(Socket);
  return ntohs(Address.sin_port);
}

bool ConnectsAtOnce(const std::string& AAddress, int APort) {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  if (inet_pton(AF_INET, AAddress.c_str(), &Address.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + AAddress);
  int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Socket < 0) RaiseSocketError("connect check: socket");
  bool Connected = connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  // Writable means only that the attempt has ended: SO_ERROR is 0 for a connection and an error
  // code for a refusal. A poll that times out returns 0 and counts as not connected.
  if (!Connected && errno == EINPROGRESS) {
    pollfd Poll{Socket, POLLOUT, 0};
    int Error = 0;
    socklen_t Length = sizeof Error;
    Connected = poll(&Poll, 1, ConnectedWithinMs) == 1 &&
                getsockopt(Socket, SOL_SOCKET, SO_ERROR, &Error, &Length) == 0 && Error == 0;
  }
  close(Socket);
  return Connected;
}
