// The activation message between instances: a local datagram socket in the user's
// private runtime folder, named after the client instance mutex (Windows: a message
// registered under that name, sent to a hidden top-level window titled with it,
// which a broadcast of the message reaches too). A message on it
// asks the running instance to restore and raise its main window.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <functional>
#include <string>

class TEventLoop;

class TActivationChannel {
 public:
  // Listens under the name; AHandler runs on the loop's thread for each message. A
  // socket left under the name by an ended instance is replaced; while another
  // instance listens under it, raises EOSError (EADDRINUSE) and leaves it alone.
  TActivationChannel(const std::string& AName, TEventLoop& ALoop, std::function<void()> AHandler);
  // Stops listening; removes the socket file only while it is still this channel's.
  ~TActivationChannel();
  TActivationChannel(const TActivationChannel&) = delete;
  TActivationChannel& operator=(const TActivationChannel&) = delete;

  // Sends the activation message to the instance listening under the name; false
  // when none listens.
  static bool Send(const std::string& AName);

 private:
#ifdef _WIN32
  // Windows: a hidden top-level window of the thread (message-only without a
  // desktop), titled with the name, that takes the registered activation message.
  void* FWindow = nullptr;
  std::function<void()> FHandler;
#else
  void Bind();

  TEventLoop& FLoop;
  std::string FPath;
  int FFd;
  // The socket file that this channel made.
  dev_t FDevice = 0;
  ino_t FInode = 0;
#endif
};
