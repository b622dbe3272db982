// Server tasks of the process-wide session DefaultServer: a task for a task element
// or for a proc type and name, and a request given as text run to its result. They
// sit with the session because the job layer knows sessions only as the ones it is
// given. Main thread only.
#pragma once

#include <string>

#include "common/XMLUtils.h"
#include "jobs/NServerExec.h"

INServerTaskPtr GetNServerTaskIntf(const TXMLRoot& ADoc);
// A new task element of the proc type, as GetNServerTaskIntf with a session.
INServerTaskPtr GetNServerTaskIntf(int AProcType, const std::string& AName, const std::string& AAction);

// Runs the request document with DefaultServer, waiting, with the default flags, and
// gives the result text.
std::string ExecRequestText(const std::string& ARequest);
