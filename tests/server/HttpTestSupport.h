// What the HTTP tests share: the two back-ends by name (with default or given
// limits), short time-outs, and the class and message of the exception that an
// action raises.
#pragma once

#include <functional>
#include <string>

#include "platform/SysExceptions.h"
#include "server/HTTPClient.h"
#include "server/HTTPLib_Indy.h"
#include "server/HTTPLib_WinHttp.h"

struct TBackend {
  const char* Name;
  IfxHttpLibPtr (*Create)();
  IfxHttpLibPtr (*CreateLimited)(const TfxHttpLimits&);
};

inline const TBackend Indy{"INDY", CreateIndyHttpLib, CreateIndyHttpLib};
inline const TBackend WinHttp{"WINHTTP", CreateWinHttpLib, CreateWinHttpLib};

// Limits that let the time-out tests end in a few seconds.
inline TfxHttpLimits QuickLimits() {
  TfxHttpLimits Limits;
  Limits.ConnectTimeout = 1;
  Limits.ReceiveTimeout = 1;
  return Limits;
}
inline const TBackend Backends[] = {Indy, WinHttp};

// "<class name>: <message>" of the exception that the action raises; "no error" when
// it raises none.
inline std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& E) {
    return std::string(E.ClassName()) + ": " + E.Message();
  }
  return "no error";
}

// One request straight to a back-end.
inline IfxHttpResponsePtr SendRequest(IfxHttpLib& ALib, const std::string& AMethod,
                                      const std::string& AURL, const std::string& ABody = "") {
  TfxHttpRequestParams Params;
  Params.Init(AMethod, AURL);
  Params.URLData = ABody;
  IfxHttpResponsePtr Response;
  ALib.DoRequest(Params, Response);
  return Response;
}
