#include "ActivationChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include "EventLoop.h"
#include "OSError.h"
#include "Paths.h"

namespace {

// Socket paths are short: the name is reduced to its 64-bit FNV-1a hash, which
// every program that sends the message computes alike.
std::string SocketPath(const std::string& AName) {
  uint64_t Hash = 14695981039346656037ull;
  for (unsigned char C : AName) Hash = (Hash ^ C) * 1099511628211ull;
  return GetPrivateTempFolder() + "/activate-" + std::to_string(Hash) + ".sock";
}

sockaddr_un Address(const std::string& APath) {
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::strncpy(Addr.sun_path, APath.c_str(), sizeof Addr.sun_path - 1);
  return Addr;
}

// Whether a socket listens at the path: connecting a datagram socket succeeds only
// then, and sends nothing.
bool IsListening(const std::string& APath) {
  int Fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return true;  // unknown: the path is left alone
  sockaddr_un Addr = Address(APath);
  bool Listening = connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) == 0 ||
                   (errno != ECONNREFUSED && errno != ENOENT);
  close(Fd);
  return Listening;
}

}  // namespace

TActivationChannel::TActivationChannel(const std::string& AName, TEventLoop& ALoop, std::function<void()> AHandler)
    : FLoop(ALoop), FPath(SocketPath(AName)), FFd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
  if (FFd < 0) RaiseOSError(errno);
  try {
    Bind();
  } catch (...) {
    close(FFd);
    throw;
  }
  int Fd = FFd;
  FLoop.Watch(FFd, [Fd, Handler = std::move(AHandler)] {
    char Byte;
    while (recv(Fd, &Byte, 1, 0) >= 0) Handler();
  });
}

// A socket left by an ended instance is taken over; the socket of an instance that
// still listens is left alone (EADDRINUSE).
void TActivationChannel::Bind() {
  sockaddr_un Addr = Address(FPath);
  if (bind(FFd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0) {
    int Code = errno;
    if (Code != EADDRINUSE || IsListening(FPath)) RaiseOSError(Code);
    unlink(FPath.c_str());
    if (bind(FFd, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0) RaiseOSError(errno);
  }
  struct stat St {};
  if (stat(FPath.c_str(), &St) != 0) RaiseOSError(errno);
  FDevice = St.st_dev;
  FInode = St.st_ino;
}

TActivationChannel::~TActivationChannel() {
  FLoop.Unwatch(FFd);
  close(FFd);
  // Only the socket file that this channel made: another instance may have taken
  // the name over since.
  struct stat St {};
  if (stat(FPath.c_str(), &St) == 0 && St.st_dev == FDevice && St.st_ino == FInode) unlink(FPath.c_str());
}

bool TActivationChannel::Send(const std::string& AName) {
  int Fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  sockaddr_un Addr = Address(SocketPath(AName));
  char Byte = 1;
  bool Sent = sendto(Fd, &Byte, 1, 0, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) == 1;
  close(Fd);
  return Sent;
}
