/*
 * Moves bytes over a Winsock socket in blocking calls that report failure by their return value
 * alone.
 */
#include <winsock2.h>

#include <algorithm>

#include "HttpSocket.h"

bool ReceiveMore(int ASocket, std::string& ABuffer) {
  char Block[64 * 1024];
  int Got = recv(static_cast<SOCKET>(ASocket), Block, sizeof Block, 0);
  if (Got <= 0) return false;
  ABuffer.append(Block, static_cast<size_t>(Got));
  return true;
}

bool SendAllBytes(int ASocket, std::string_view AData) {
  while (!AData.empty()) {
    // send takes an int length, so 2.5 MiB goes in at least three calls of at most 1 MiB.
    int Chunk = static_cast<int>(std::min<size_t>(AData.size(), 1 << 20));
    int Sent = send(static_cast<SOCKET>(ASocket), AData.data(), Chunk, 0);
    if (Sent <= 0) return false;
    AData.remove_prefix(static_cast<size_t>(Sent));
  }
  return true;
}
