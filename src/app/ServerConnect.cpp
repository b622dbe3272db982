#include "ServerConnect.h"

#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/SysExceptions.h"
#include "server/NServerMain.h"
#include "ui/UserInteraction.h"
#include "update/ServerParams.h"

bool ConnectToServer(const std::string& AFailureHead) {
  try {
    DefaultServer().OpenNoBody();
    LoadParamsFromServer();
    return true;
  } catch (const Exception& E) {
    // The user message of the error: the raw server response that an ENError keeps as
    // its exception message is no text for a person. The run log keeps the failure
    // too, on one line, since nobody may see the box of an automatic run.
    WriteLog(AFailureHead + " " + GetErrorText(E));
    AppMessageBoxLoggedAlready(AFailureHead + "\r\r" + GetErrorText(E), MB_ICONERROR);
    return false;
  }
}
