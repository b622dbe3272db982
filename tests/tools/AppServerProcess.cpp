/*
 * Spawns the server with its stdout on a pipe and its stderr in a log file, and learns the ports
 * from the lines it prints. Start blocks until those lines come or the time runs out; Terminate,
 * which the destructor also calls, signals the child and reaps it. FPid above 0 means a child
 * still to be reaped; Terminate resets it to -1, so calling it again does nothing.
 */
#include "AppServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

// Reads one line from the descriptor, waiting up to ATimeoutMs in all.
std::string ReadLine(int AFd, int ATimeoutMs) {
  std::string Line;
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (std::chrono::steady_clock::now() < Deadline) {
    pollfd Poll{AFd, POLLIN, 0};
    // Waits in steps of 100 ms, so the deadline is checked even when nothing arrives.
    if (poll(&Poll, 1, 100) <= 0) continue;
    char Char;
    // Read byte by byte so that nothing after the newline is consumed: the CORBA line is fetched
    // by a second call on the same pipe.
    if (read(AFd, &Char, 1) != 1) break;
    if (Char == '\n') break;
    Line += Char;
  }
  return Line;
}

// The port of a line "<prefix><port>"; 0 for any other line.
int PortOf(const std::string& ALine, const std::string& APrefix) {
  if (ALine.rfind(APrefix, 0) != 0) return 0;
  return std::atoi(ALine.c_str() + APrefix.size());
}

}  // namespace

TAppServerProcess::~TAppServerProcess() { Terminate(); }

bool TAppServerProcess::Start(const std::string& ARefFolder, const std::vector<std::string>& AFlags,
                              const std::string& ALogFile) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return false;
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  // Appending keeps the output of earlier starts that used the same log file.
  posix_spawn_file_actions_addopen(&Actions, 2, ALogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<std::string> Args = {APPSERVER_EXE, ARefFolder, "--port", "0"};
  Args.insert(Args.end(), AFlags.begin(), AFlags.end());
  std::vector<char*> Argv;
  // Argv points into the strings of Args, which must stay unchanged until the spawn.
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);
  int Rc = posix_spawn(&FPid, APPSERVER_EXE, &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  // With the parent's write end left open, ReadLine would not see the pipe end when the child dies
  // early.
  close(Pipe[1]);
  if (Rc != 0) {
    FPid = -1;
    close(Pipe[0]);
    return false;
  }
  bool Corba = std::find(AFlags.begin(), AFlags.end(), "--corba-port") != AFlags.end();
  FPort = PortOf(ReadLine(Pipe[0], 10000), "listening on ");
  if (Corba) FCorbaPort = PortOf(ReadLine(Pipe[0], 10000), "corba listening on ");
  close(Pipe[0]);
  return FPort > 0 && (!Corba || FCorbaPort > 0);
}

int TAppServerProcess::Terminate(int ATimeoutMs) {
  if (FPid <= 0) return -1;
  kill(FPid, SIGTERM);
  int Status = 0;
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (waitpid(FPid, &Status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= Deadline) {
      kill(FPid, SIGKILL);
      // A blocking wait after SIGKILL, so that no zombie is left.
      waitpid(FPid, &Status, 0);
      FPid = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FPid = -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}
