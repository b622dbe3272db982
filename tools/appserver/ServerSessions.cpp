/*
 * Maps session numbers to logins behind one lock. Login checks the digest against a user list that
 * is constant after construction, so that check needs no lock, then closes earlier sessions of the
 * login and takes the next number. The remaining methods look up the number or the login in the
 * same map.
 */
#include "ServerSessions.h"

#include "ServerErrors.h"
#include "common/Digest.h"
#include "common/NSysUtils.h"

namespace {

const char* const AnonymousLogin = "nobody";

bool IsAnonymous(const std::string& ALogin) { return LowerCase(ALogin) == AnonymousLogin; }

}  // namespace

std::string ServerPasswordDigest(const std::string& APassword) { return "ver3:" + MD5Hex(APassword, true); }

TServerSessions::TServerSessions(std::map<std::string, std::string> AUsers, bool AAllowAnonymous)
    : FUsers(std::move(AUsers)), FAllowAnonymous(AAllowAnonymous) {}

bool TServerSessions::PasswordMatches(const std::string& ALogin, const std::string& ADigest) const {
  // Decided before the user list is consulted, so the digest plays no part and a list entry of
  // this name has no effect.
  if (IsAnonymous(ALogin)) return FAllowAnonymous;
  if (FUsers.empty()) return true;
  auto It = FUsers.find(ALogin);
  // The digest is built from the listed password at each check and compared exactly, letter case
  // included.
  return It != FUsers.end() && ServerPasswordDigest(It->second) == ADigest;
}

int64_t TServerSessions::Login(const std::string& ALogin, const std::string& APasswordDigest) {
  if (ALogin.empty() || !PasswordMatches(ALogin, APasswordDigest))
    throw EServerRefusal(LoginFailedCode, "Неверное имя пользователя или пароль: '" + ALogin + "'");
  std::lock_guard<std::mutex> Guard(FLock);
  if (!IsAnonymous(ALogin)) {
    // Erasing gives back the following entry, so the walk goes on without touching the removed
    // one.
    for (auto It = FSessions.begin(); It != FSessions.end();)
      It = It->second == ALogin ? FSessions.erase(It) : std::next(It);
  }
  int64_t ID = FNextID++;
  FSessions[ID] = ALogin;
  return ID;
}

bool TServerSessions::HasSession(const std::string& ALogin) const {
  if (IsAnonymous(ALogin)) return false;
  std::lock_guard<std::mutex> Guard(FLock);
  for (const auto& [ID, Login] : FSessions)
    if (Login == ALogin) return true;
  return false;
}

bool TServerSessions::Logout(int64_t ASessionID) {
  std::lock_guard<std::mutex> Guard(FLock);
  return FSessions.erase(ASessionID) > 0;
}

void TServerSessions::CheckSession(int64_t ASessionID) const {
  std::lock_guard<std::mutex> Guard(FLock);
  if (FSessions.count(ASessionID) == 0)
    throw EServerRefusal(SessionLostCode, "Сессия " + std::to_string(ASessionID) + " не найдена или закрыта");
}

std::string TServerSessions::UserOf(int64_t ASessionID) const {
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FSessions.find(ASessionID);
  // An empty text means no such session; it cannot be a user, since Login refuses an empty login.
  return It == FSessions.end() ? std::string() : It->second;
}
