// Ports and addresses for the tests of connections that fail: a loopback port that
// nothing listens on (a connection to it is refused), and a check whether an address
// answers at once (one meant to drop packets may be answered by an intercepting
// network). TFullListener (FullListener.h) gives the port that never accepts.
// Stateless; any thread.
#pragma once

#include <string>

// A free loopback port, closed again: connections to it are refused (until another
// program happens to take it). Raises std::runtime_error when no port is given.
int ClosedPort();
// Whether a TCP connection to the IPv4 address and port is made within half a
// second. Raises std::runtime_error for an address that is not IPv4.
bool ConnectsAtOnce(const std::string& AAddress, int APort);
