// The errors of component objects as exceptions: the text of a result code, and the
// check of a call's result that raises the object's own message (IErrorText) or,
// when it has none, the text of the code. Stateless; any thread.
#pragma once

#include <string>

#include "server/ComBase.h"

// "No such interface supported", ... for the codes that component calls give;
// "OLE error XXXXXXXX" for the others.
std::string ComErrorMessage(HRESULT ACode);

// Raises for a failed result: EOleException with the message that AObject keeps for
// its last failed call on this thread, else EOleSysError with ComErrorMessage.
void OleCheck(HRESULT AResult, IUnknown* AObject = nullptr);
