/*
 * Moves bytes over a BSD socket, repeating calls that a signal interrupts, so that false means an
 * ended or failed stream or a time-out.
 */
#include "HttpSocket.h"

#include <sys/socket.h>

#include <cerrno>

bool ReceiveMore(int ASocket, std::string& ABuffer) {
  char Block[64 * 1024];
  for (;;) {
    ssize_t Got = recv(ASocket, Block, sizeof Block, 0);
    if (Got > 0) {
      ABuffer.append(Block, static_cast<size_t>(Got));
      return true;
    }
    if (Got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool SendAllBytes(int ASocket, std::string_view AData) {
  while (!AData.empty()) {
    // MSG_NOSIGNAL makes a broken connection an error here instead of a SIGPIPE.
    ssize_t Sent = send(ASocket, AData.data(), AData.size(), MSG_NOSIGNAL);
    if (Sent < 0 && errno == EINTR) continue;
    if (Sent <= 0) return false;
    AData.remove_prefix(static_cast<size_t>(Sent));
  }
  return true;
}
