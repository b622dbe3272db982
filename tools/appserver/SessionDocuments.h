// The SESSIONPROVIDER documents: check_sessions_count (whether the login already
// has a session and whether it may be replaced), login (a new SESSION_ID) and logout.
// Stateless over the session table; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "ServerSessions.h"

// Whether a request of this root and action may come without an open session.
bool IsSessionlessRequest(const std::string& ARoot, const std::string& AAction);

// The answer to a SESSIONPROVIDER request, serialised. Raises EServerRefusal for a
// refused login or an unknown action.
std::string HandleSessionDocument(TServerSessions& ASessions, pugi::xml_node ARequest, int64_t ASessionID,
                                  bool ASessionOverwrite);
