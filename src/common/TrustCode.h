// The check value "TRUST_CODE" by which the application server recognises a request
// built by this client: the MD5 digest, in lower-case hexadecimal, of the UTF-8 text
// made of the task element's name followed by the values of its attributes "action",
// "ref_name" and "providerName", in that order (a missing attribute counts as empty
// text). This is the one definition: the client's job layer sets the attribute with
// it and the peer server (tools/) links updater_common to check requests with it.
// Stateless; any thread.
#pragma once

#include <pugixml.hpp>
#include <string>

// The attributes that identify a request, in the order in which they enter the text.
inline constexpr const char* TrustCodeAttributes[] = {"action", "ref_name", "providerName"};

std::string TaskTrustCode(pugi::xml_node ATask);
