/*
 * Runs the peer server as a child process and learns its two ports from what it prints; beside
 * that it builds CORBA locations and offers small loopback helpers. Start passes port 0 for both
 * endpoints, then reads the HTTP line and the CORBA line in that order under one deadline. The
 * ports are meaningful after Start returns true, and the destructor ends the child and waits for
 * it.
 */
#include "CorbaPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

// Reads byte by byte so that nothing after the line end is consumed: the second line stays in the
// pipe for the next call. At the deadline or the end of the pipe it returns what it has so far.
std::string ReadLine(int AFd, TClock::time_point ADeadline) {
  std::string Line;
  while (TClock::now() < ADeadline) {
    pollfd Poll{AFd, POLLIN, 0};
    // Waits in slices of 100 ms, so the deadline is looked at again even when the server prints
    // nothing.
    if (poll(&Poll, 1, 100) <= 0) continue;
    char Char;
    if (read(AFd, &Char, 1) != 1 || Char == '\n') break;
    Line += Char;
  }
  return Line;
}

// The number after APrefix at the start of the line; 0 when it is not there.
int PortAfter(const std::string& ALine, const std::string& APrefix) {
  // The prefix must be at the very start: "corba listening on 2001" does not match "listening on "
  // and gives 0.
  if (ALine.rfind(APrefix, 0) != 0) return 0;
  return std::atoi(ALine.c_str() + APrefix.size());
}

}  // namespace

std::string CorbaLocation(const std::string& AHost, int APort, const std::string& AService) {
  return "corbaloc:iiop:1.2@" + AHost + ":" + std::to_string(APort) + "/" + AService;
}

int ClosedPort() {
  int Socket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  // Bound to a system-chosen port but not put into listening.
  bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
  close(Socket);
  return ntohs(Address.sin_port);
}

bool ConnectsAtOnce(const std::string& AAddress, int APort) {
  int Socket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(static_cast<uint16_t>(APort));
  inet_pton(AF_INET, AAddress.c_str(), &Address.sin_addr);
  bool Connected = connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0;
  // The socket does not block, so the connect usually goes on in the background. It becomes
  // writable on success and on failure alike; SO_ERROR tells which.
  if (!Connected && errno == EINPROGRESS) {
    pollfd Poll{Socket, POLLOUT, 0};
    int Error = 0;
    socklen_t Length = sizeof Error;
    Connected = poll(&Poll, 1, 500) == 1 && getsockopt(Socket, SOL_SOCKET, SO_ERROR, &Error, &Length) == 0 &&
                Error == 0;
  }
  close(Socket);
  return Connected;
}

TCorbaPeer::~TCorbaPeer() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  int Status = 0;
  // Blocks until the child has ended, so no zombie process is left.
  waitpid(FPid, &Status, 0);
}

bool TCorbaPeer::Start(const std::string& ARefFolder, const std::vector<std::string>& AFlags,
                       const std::string& ALogFile) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return false;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  posix_spawn_file_actions_addopen(&Actions, 2, ALogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<std::string> Args = {APPSERVER_EXE, ARefFolder, "--port", "0", "--corba-port", "0"};
  Args.insert(Args.end(), AFlags.begin(), AFlags.end());
  std::vector<char*> Argv;
  // Argv points into the strings of Args, which must not change or move until the spawn is done.
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  int Rc = posix_spawn(&FPid, APPSERVER_EXE, &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // With the parent's write end open, a server that dies early would not show as the end of the
  // pipe, and the reads would use up the whole 10 seconds.
  close(Pipe[1]);
  if (Rc != 0) FPid = -1;
  TClock::time_point Deadline = TClock::now() + std::chrono::seconds(10);
  if (FPid > 0) {
    FHttpPort = PortAfter(ReadLine(Pipe[0], Deadline), "listening on ");
    FCorbaPort = PortAfter(ReadLine(Pipe[0], Deadline), "corba listening on ");
  }
  close(Pipe[0]);
  return FHttpPort > 0 && FCorbaPort > 0;
}

std::string TCorbaPeer::Location(const std::string& AService) const {
  return CorbaLocation("127.0.0.1", FCorbaPort, AService);
}
