/*
 * Answers session requests: the action picks a call on the session table, and the outcome becomes
 * attributes of a root that repeats the action. Refusals leave as exceptions, so a half-built
 * answer is not serialised.
 */
#include "SessionDocuments.h"

#include <sstream>

#include "ServerErrors.h"

namespace {

std::string Serialise(pugi::xml_node ARoot) {
  std::ostringstream Text;
  ARoot.print(Text, "", pugi::format_raw);
  return Text.str();
}

}  // namespace

bool IsSessionlessRequest(const std::string& ARoot, const std::string& AAction) {
  // Logout is not listed, so the dispatcher demands an open session before it gets that far.
  return ARoot == "SESSIONPROVIDER" && (AAction == "check_sessions_count" || AAction == "login");
}

std::string HandleSessionDocument(TServerSessions& ASessions, pugi::xml_node ARequest, int64_t ASessionID,
                                  bool ASessionOverwrite) {
  std::string Action = ARequest.attribute("action").value();
  pugi::xml_document Doc;
  pugi::xml_node Root = Doc.append_child("SESSIONPROVIDER");
  Root.append_attribute("action") = Action.c_str();
  if (Action == "check_sessions_count") {
    bool Exists = ASessions.HasSession(ARequest.attribute("LOGIN").value());
    Root.append_attribute("session_already_exists") = Exists ? "1" : "0";
    Root.append_attribute("can_overwrite_session") = ASessionOverwrite ? "1" : "0";
  } else if (Action == "login") {
    std::string Login = ARequest.attribute("LOGIN").value();
    // This has to come before Login, which would itself close the earlier session. The anonymous
    // user passes, as HasSession is false for it.
    if (!ASessionOverwrite && ASessions.HasSession(Login))
      throw EServerRefusal(LoginFailedCode, "Для пользователя '" + Login + "' уже открыта сессия");
    int64_t ID = ASessions.Login(Login, ARequest.attribute("PASSWORD").value());
    Root.append_attribute("SESSION_ID") = std::to_string(ID).c_str();
    Root.append_attribute("USER_NAME") = Login.c_str();
  } else if (Action == "logout") {
    // The session closed is the one the request came with, not one named in the document.
    Root.append_attribute("ok") = ASessions.Logout(ASessionID) ? "1" : "0";
  } else {
    throw EServerRefusal(BadRequestCode, "Неизвестное действие SESSIONPROVIDER: " + Action);
  }
  return Serialise(Root);
}
