// The activation message between instances: a local datagram socket in the user's
// private runtime folder, named after the client instance mutex. A message on it
// asks the running instance to restore and raise its main window.
#pragma once

#include <functional>
#include <string>

class TEventLoop;

class TActivationChannel {
 public:
  // Listens under the name; AHandler runs on the loop's thread for each message.
  TActivationChannel(const std::string& AName, TEventLoop& ALoop, std::function<void()> AHandler);
  ~TActivationChannel();
  TActivationChannel(const TActivationChannel&) = delete;
  TActivationChannel& operator=(const TActivationChannel&) = delete;

  // Sends the activation message to the instance listening under the name; false
  // when none listens.
  static bool Send(const std::string& AName);

 private:
  TEventLoop& FLoop;
  std::string FPath;
  int FFd;
};
