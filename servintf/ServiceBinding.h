// The binding of one service to its server: the location list, the object
// reference of each location (made without a round trip), and the location in use.
// A call goes to the bound location; when none is bound, the locations are tried
// in order and the first that answers is bound. A location that cannot be reached
// before the request is sent (refused, connect time-out) passes the call on to the
// next; a connection lost after the request was sent fails the call (the server may
// have run it) and unbinds, so that the next call tries the list from the start.
// Any thread; calls of several threads run at once, each on its own connection.
#pragma once

#include <omniORB4/CORBA.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TServiceBinding {
 public:
  // AMakeTyped turns a reference read from a URL into the service's typed reference
  // (the stub's unchecked narrow: no round trip).
  using TMakeTyped = CORBA::Object_ptr (*)(CORBA::Object_ptr);
  explicit TServiceBinding(TMakeTyped AMakeTyped) : FMakeTyped(AMakeTyped) {}

  // Takes a new list (raises ECallFailure E_INVALIDARG for a malformed one) and
  // unbinds.
  void SetLocation(const std::string& AList);
  std::string Location() const;

  // Runs ACall with the typed reference of a location as described above. Raises
  // ECallFailure for a location that cannot be used, a connection lost or refused
  // (naming the locations and why), and for SSL asked for; the exceptions of the
  // call other than CORBA system exceptions pass through unchanged.
  void Invoke(const std::function<void(CORBA::Object_ptr)>& ACall);

 private:
  struct TAttempt;
  CORBA::Object_ptr ObjectAt(size_t AIndex, uint64_t AGeneration);
  std::vector<size_t> TryOrder(uint64_t& AGeneration, std::vector<std::string>& ALocations) const;
  void SetBound(uint64_t AGeneration, int AIndex);

  const TMakeTyped FMakeTyped;
  mutable std::mutex FLock;
  std::string FList;                        // guarded by FLock
  std::vector<std::string> FLocations;      // guarded by FLock
  std::vector<CORBA::Object_var> FObjects;  // guarded by FLock; nil until first used
  int FBound = -1;                          // guarded by FLock; -1: none
  uint64_t FGeneration = 0;                 // guarded by FLock; a new list, a new number
};
