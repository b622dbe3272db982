// The sessions of the peer server: logins checked against the user list (or any
// password when the list is empty), the anonymous user "nobody", the check for an
// open session of the same login, logout. The table owns its sessions and locks
// itself, so any request thread may call it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class TServerSessions {
 public:
  TServerSessions(std::map<std::string, std::string> AUsers, bool AAllowAnonymous);

  // A new session for the login; APasswordDigest is "ver3:" and the upper-case MD5
  // of the password. A login that already has a session loses the old one (except
  // "nobody", who may hold many). Raises EServerRefusal for a refused login.
  int64_t Login(const std::string& ALogin, const std::string& APasswordDigest);
  // Whether a session of this login is open ("nobody" never counts).
  bool HasSession(const std::string& ALogin) const;
  // Ends the session; false when it was not open.
  bool Logout(int64_t ASessionID);
  // Raises EServerRefusal with the session-lost code for an unknown session.
  void CheckSession(int64_t ASessionID) const;
  std::string UserOf(int64_t ASessionID) const;

 private:
  bool PasswordMatches(const std::string& ALogin, const std::string& ADigest) const;

  const std::map<std::string, std::string> FUsers;
  const bool FAllowAnonymous;
  mutable std::mutex FLock;
  std::map<int64_t, std::string> FSessions;  // id -> login; guarded by FLock
  int64_t FNextID = 1001;                    // guarded by FLock
};

// "ver3:" and the 32 upper-case hexadecimal digits of the MD5 of the password bytes.
std::string ServerPasswordDigest(const std::string& APassword);
