/*
 * Runs a service call against the first location that can be reached and remembers it for the next
 * call. Invoke takes a snapshot of the list with its generation number, then gets each reference
 * through ObjectAt and records the outcome through SetBound. FLock is held only inside these
 * helpers, never during the remote call, so the list can change meanwhile; the generation number
 * reveals that.
 */
#include "ServiceBinding.h"

#include <chrono>

#include "ErrorText.h"
#include "LocationList.h"
#include "OrbRuntime.h"

namespace {

using TClock = std::chrono::steady_clock;

std::string SystemExceptionName(const CORBA::SystemException& E) {
  const char* Minor = E.NP_minorString();
  return std::string("CORBA::") + E._name() + (Minor ? std::string(", ") + Minor : std::string());
}

// Why a location could not be reached before the request went out.
std::string UnreachableReason(const CORBA::SystemException& E, TClock::duration AElapsed) {
  uint32_t Timeout = ConnectTimeoutInForce();
  auto Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(AElapsed).count();
  // The 50 ms allow for a wait measured slightly short: with a limit of 15000, a failure after
  // 14960 ms counts as a time-out, one after 200 ms as a refusal.
  if (Timeout > 0 && Elapsed + 50 >= static_cast<long long>(Timeout))
    return "истекло время ожидания соединения (" + std::to_string(Timeout) + " мс)";
  return "соединение отклонено (" + SystemExceptionName(E) + ")";
}

[[noreturn]] void RaiseSslUnsupported() {
  throw ECallFailure("SSL-соединение не поддерживается этой сборкой библиотеки");
}

}  // namespace

void TServiceBinding::SetLocation(const std::string& AList) {
  // Parsed before anything is changed, so a malformed list leaves the old one in use.
  std::vector<std::string> Locations = SplitLocationList(AList);
  std::lock_guard<std::mutex> Guard(FLock);
  FList = AList;
  FLocations = std::move(Locations);
  // Clearing before the resize makes every reference nil; a resize alone would keep references to
  // old locations.
  FObjects.clear();
  FObjects.resize(FLocations.size());
  FBound = -1;
  ++FGeneration;
}

std::string TServiceBinding::Location() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FList;
}

// The bound location goes first, the rest keep list order: with three locations and FBound 1 the
// order is 1, 0, 2.
std::vector<size_t> TServiceBinding::TryOrder(uint64_t& AGeneration, std::vector<std::string>& ALocations) const {
  std::lock_guard<std::mutex> Guard(FLock);
  AGeneration = FGeneration;
  ALocations = FLocations;
  std::vector<size_t> Order;
  if (FBound >= 0) Order.push_back(static_cast<size_t>(FBound));
  for (size_t I = 0; I < FLocations.size(); ++I)
    if (static_cast<int>(I) != FBound) Order.push_back(I);
  return Order;
}

CORBA::Object_ptr TServiceBinding::ObjectAt(size_t AIndex, uint64_t AGeneration) {
  std::lock_guard<std::mutex> Guard(FLock);
  // AIndex belongs to the caller's snapshot; in a newer list it could name another location or lie
  // past the end.
  if (AGeneration != FGeneration) throw ECallFailure("Адрес сервиса изменён во время вызова");
  CORBA::Object_var& Object = FObjects[AIndex];
  if (CORBA::is_nil(Object)) {
    try {
      CORBA::Object_var Plain = ProcessOrb()->string_to_object(FLocations[AIndex].c_str());
      Object = FMakeTyped(Plain);
    } catch (const CORBA::SystemException& E) {
      throw ECallFailure(E_INVALIDARG, "Неверный адрес сервиса " + FLocations[AIndex] + " (" +
                                           SystemExceptionName(E) + ")");
    }
  }
  // The caller gets its own reference, which stays valid if SetLocation clears FObjects during the
  // call.
  return CORBA::Object::_duplicate(Object);
}

void TServiceBinding::SetBound(uint64_t AGeneration, int AIndex) {
  std::lock_guard<std::mutex> Guard(FLock);
  // A result from an older list is dropped, since its index means nothing in the new one.
  if (AGeneration == FGeneration) FBound = AIndex;
}

void TServiceBinding::Invoke(const std::function<void(CORBA::Object_ptr)>& ACall) {
  uint64_t Generation = 0;
  std::vector<std::string> Locations;
  std::vector<size_t> Order = TryOrder(Generation, Locations);
  if (Locations.empty()) throw ECallFailure(E_UNEXPECTED, "Не задан адрес сервиса");
  if (SslRequested()) RaiseSslUnsupported();
  // The whole list is checked, so one SSL location fails the call even when a plain one is bound.
  for (const std::string& Location : Locations)
    if (IsSslLocation(Location)) RaiseSslUnsupported();
  std::string Reasons;
  for (size_t Index : Order) {
    CORBA::Object_var Object = ObjectAt(Index, Generation);
    TClock::time_point Start = TClock::now();
    try {
      ACall(Object);
      SetBound(Generation, static_cast<int>(Index));
      return;
    } catch (const CORBA::SystemException& E) {
      SetBound(Generation, -1);
      // Only a request that surely did not run may go to the next location; with COMPLETED_MAYBE a
      // second try could run the operation twice.
      bool NotSent = E.completed() == CORBA::COMPLETED_NO &&
                     (dynamic_cast<const CORBA::TRANSIENT*>(&E) || dynamic_cast<const CORBA::COMM_FAILURE*>(&E) ||
                      dynamic_cast<const CORBA::TIMEOUT*>(&E));
      if (!NotSent)
        throw ECallFailure("Ошибка вызова сервера приложений " + Locations[Index] + ": " + SystemExceptionName(E));
      Reasons += (Reasons.empty() ? "" : "; ") + Locations[Index] + " — " + UnreachableReason(E, TClock::now() - Start);
    }
  }
  throw ECallFailure("Нет соединения с сервером приложений: " + Reasons);
}
