// A port of 127.0.0.1 whose listener never accepts and whose queue is full: a new
// connection to it waits as one to a host whose packets are dropped, until the
// connecting side gives up. For the tests of connect time-outs without leaving the
// machine. The sockets close when the object goes; one thread.
#pragma once

#include <string>
#include <vector>

class TFullListener {
 public:
  TFullListener();
  ~TFullListener();
  TFullListener(const TFullListener&) = delete;
  TFullListener& operator=(const TFullListener&) = delete;

  int Port() const { return FPort; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

 private:
  int FListener = -1;
  int FPort = 0;
  std::vector<int> FQueued;  // the connections that fill the queue, and the first that waits
};
