// Named mutexes shared between processes of the same user (the single-instance lock
// of the updater, the client instance lock). Each is a lock on a file in the
// user's private runtime folder, named after the mutex; the lock dies with the
// process that holds it. An object holds the lock until it is destroyed.
#pragma once

#include <memory>
#include <string>

class TNamedMutex {
 public:
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Creates the mutex with initial ownership. Gives nullptr and AAlreadyExisted true
  // when another holder has it (this process included); raises EOSError when the
  // lock file cannot be made. Windows: a mutex object that the system refuses to
  // create gives nullptr and AAlreadyExisted false.
  static std::unique_ptr<TNamedMutex> Create(const std::string& AName, bool& AAlreadyExisted);
  // Whether some holder has the mutex now.
  static bool IsHeld(const std::string& AName);
  // The lock file of a name (the name with unsafe characters escaped).
  static std::string LockFilePath(const std::string& AName);

 private:
#ifdef _WIN32
  // Windows: a mutex object of the session's namespace.
  explicit TNamedMutex(void* AHandle) : FHandle(AHandle) {}
  void* FHandle;
#else
  explicit TNamedMutex(int AFd) : FFd(AFd) {}
  int FFd;
#endif
};
