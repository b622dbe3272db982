// The location list of a service: one or more corbaloc URLs separated by ";",
// e.g. "corbaloc:iiop:1.2@host:2001/TransactEngine;corbaloc:iiop:1.2@other:2001/
// TransactEngine". omniORB reads one URL at a time, so the list is split here.
// Stateless; any thread.
#pragma once

#include <string>
#include <vector>

// The URLs of the list in order, blanks around each removed. Raises ECallFailure
// (E_INVALIDARG) for an empty list, an empty piece, or a piece that is not a
// corbaloc URL.
std::vector<std::string> SplitLocationList(const std::string& AList);

// Whether the URL asks for an SSL connection ("corbaloc:ssliop:").
bool IsSslLocation(const std::string& ALocation);
