/*
 * Provides a loopback port whose connection queue is full, so that a further client is left
 * waiting. The constructor listens with a backlog of 0, accepts nothing and queues its own
 * connections until one stays pending. The sockets stay open until the destructor, which keeps the
 * queue full.
 */
#include "FullListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// How long a connection may take to be queued before the queue counts as full.
constexpr int QueuedWithinMs = 1000;
constexpr int MaxQueued = 16;

}  // namespace

TFullListener::TFullListener() {
  FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (FListener < 0 ||
      bind(FListener, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
      listen(FListener, 0) != 0) {
    // The error text is taken before close, which may change errno.
    std::string Error = std::strerror(errno);
    if (FListener >= 0) close(FListener);
    throw std::runtime_error("full listener: " + Error);
  }
  // The address was bound with port 0, so the system chose the port and is asked for it here.
  socklen_t Length = sizeof Address;
  getsockname(FListener, reinterpret_cast<sockaddr*>(&Address), &Length);
  FPort = ntohs(Address.sin_port);
  // Connections are queued until one is left waiting: the queue is full then.
  for (int I = 0; I < MaxQueued; ++I) {
    int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    FQueued.push_back(Socket);
    connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
    pollfd Poll{Socket, POLLOUT, 0};
    if (poll(&Poll, 1, QueuedWithinMs) == 0) return;
  }
  // A constructor that throws runs no destructor, so the sockets are closed here.
  for (int Socket : FQueued) close(Socket);
  close(FListener);
  throw std::runtime_error("full listener: the queue never filled");
}

TFullListener::~TFullListener() {
  for (int Socket : FQueued) close(Socket);
  close(FListener);
}
