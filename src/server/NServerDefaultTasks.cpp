/*
 * Forwards to the overloads of GetNServerTaskIntf that take a session, supplying DefaultServer();
 * a request text is parsed first, then executed as a task.
 */
#include "NServerDefaultTasks.h"

#include "common/NXMLUtils.h"
#include "server/NServerMain.h"

INServerTaskPtr GetNServerTaskIntf(const TXMLRoot& ADoc) { return GetNServerTaskIntf(DefaultServer(), ADoc); }

INServerTaskPtr GetNServerTaskIntf(int AProcType, const std::string& AName, const std::string& AAction) {
  return GetNServerTaskIntf(DefaultServer(), AProcType, AName, AAction);
}

std::string ExecRequestText(const std::string& ARequest) {
  return GetNServerTaskIntf(LoadXMLRoot(ARequest))->ExecuteData();
}
