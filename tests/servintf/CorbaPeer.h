// The peer server with its CORBA endpoint as a child process of a test: started on
// free loopback ports against a reference folder, the HTTP and CORBA ports read
// from "listening on <port>" and "corba listening on <port>", its log in a file,
// stopped with SIGTERM when the object goes. One thread.
#pragma once

#include <string>
#include <vector>

class TCorbaPeer {
 public:
  TCorbaPeer() = default;
  ~TCorbaPeer();
  TCorbaPeer(const TCorbaPeer&) = delete;
  TCorbaPeer& operator=(const TCorbaPeer&) = delete;

  // False when the two ports were not printed within 10 seconds.
  bool Start(const std::string& ARefFolder, const std::vector<std::string>& AFlags, const std::string& ALogFile);
  int HttpPort() const { return FHttpPort; }
  int CorbaPort() const { return FCorbaPort; }
  // "corbaloc:iiop:1.2@127.0.0.1:<port>/<service>".
  std::string Location(const std::string& AService) const;

 private:
  int FPid = -1;
  int FHttpPort = 0;
  int FCorbaPort = 0;
};

// "corbaloc:iiop:1.2@<host>:<port>/<service>".
std::string CorbaLocation(const std::string& AHost, int APort, const std::string& AService);
// A loopback port that nothing listens on (connections are refused).
int ClosedPort();
// Whether a TCP connection to the IPv4 address is made within half a second (an
// address that should drop packets may be answered by an intercepting network).
bool ConnectsAtOnce(const std::string& AAddress, int APort);
