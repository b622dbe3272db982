// Daemons that the HTTP tests start for themselves on loopback ports: nginx (redirect
// chains, TLS) and tinyproxy (a forward proxy with or without basic authentication).
// Each runs in the foreground as a child of the test, with its configuration, pid and
// log files in the test's temporary folder, and is stopped (SIGTERM) when the object
// goes. One thread uses an object.
#pragma once

#include <string>
#include <vector>

class TTestDaemon {
 public:
  TTestDaemon() = default;
  ~TTestDaemon() { Stop(); }
  TTestDaemon(const TTestDaemon&) = delete;
  TTestDaemon& operator=(const TTestDaemon&) = delete;

  // Starts the program and waits (up to 10 seconds) until APort accepts connections.
  // False when it did not come up (the caller shows its log).
  bool Start(const std::vector<std::string>& AArgs, int APort);
  void Stop();

 private:
  int FPid = -1;
};

// The full path of a program in the usual system folders; "" when it is not installed.
std::string FindProgram(const std::string& AName);

// nginx serving the given server blocks (placed inside "http { }") from the folder.
class TTestNginx {
 public:
  // Writes the configuration into ADir and starts nginx listening on APort.
  bool Start(const std::string& ADir, int APort, const std::string& AServerBlocks);
  std::string Log() const;

 private:
  std::string FDir;
  TTestDaemon FDaemon;
};

// tinyproxy on a free loopback port, with basic authentication when a user is given.
class TTestTinyproxy {
 public:
  bool Start(const std::string& ADir, const std::string& AUser = "", const std::string& APassword = "");
  int Port() const { return FPort; }
  std::string Log() const;

 private:
  std::string FDir;
  int FPort = 0;
  TTestDaemon FDaemon;
};
