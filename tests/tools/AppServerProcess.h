// The peer server as a child process of a test: started on a free loopback port
// against a reference folder, its port read from "listening on <port>" (and with
// "--corba-port" among the flags, its CORBA port from "corba listening on <port>"),
// its stderr kept in a file, stopped with SIGTERM when the object goes. One thread.
#pragma once

#include <string>
#include <vector>

class TAppServerProcess {
 public:
  TAppServerProcess() = default;
  ~TAppServerProcess();
  TAppServerProcess(const TAppServerProcess&) = delete;
  TAppServerProcess& operator=(const TAppServerProcess&) = delete;

  // Starts the server with the folder and flags; false when no port was printed
  // within 10 seconds.
  bool Start(const std::string& ARefFolder, const std::vector<std::string>& AFlags, const std::string& ALogFile);
  int Port() const { return FPort; }
  int CorbaPort() const { return FCorbaPort; }
  // Sends SIGTERM and waits up to ATimeoutMs; the exit code, or -1 when it did
  // not end (it is then killed) or ended by a signal.
  int Terminate(int ATimeoutMs = 5000);

 private:
  int FPid = -1;
  int FPort = 0;
  int FCorbaPort = 0;
};
