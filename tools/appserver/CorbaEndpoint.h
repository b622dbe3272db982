// The peer server's CORBA endpoint: the three services of ServIntf.idl on
// 127.0.0.1 under the fixed object keys "SessionProvider", "DataSetProvider" and
// "TransactEngine" (corbaloc:iiop:1.2@127.0.0.1:<port>/TransactEngine). Each call
// becomes the protocol request of the HTTP method it stands for and runs through
// TAppServer::RunRequest, so answers, packing and log lines are those of the HTTP
// front. The session id is the 32-bit value that the call carries (the updater
// passes the low 32 bits of its id; this server's ids start at 1001 and stay
// small, so they compare as they come). omniORB's threads serve the calls; the
// server must outlive the endpoint. Start and Stop on one thread.
#pragma once

#include <omniORB4/CORBA.h>

#include "AppServer.h"

class TCorbaEndpoint {
 public:
  // Starts an ORB listening on 127.0.0.1:APort (0: a free port) with the three
  // services active. Raises Exception when it cannot.
  TCorbaEndpoint(TAppServer& AServer, int APort);
  ~TCorbaEndpoint();
  TCorbaEndpoint(const TCorbaEndpoint&) = delete;
  TCorbaEndpoint& operator=(const TCorbaEndpoint&) = delete;

  int Port() const { return FPort; }
  // Waits for the calls in progress and ends the ORB; the destructor does it too.
  void Stop();

 private:
  void Activate(TAppServer& AServer);

  CORBA::ORB_var FOrb;
  int FPort = 0;
};
