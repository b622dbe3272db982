// The HTTP back-ends of a build that has none yet (the Windows build, until its
// WinHTTP back-end is written): every request fails at once, saying so, instead
// of the program pretending to connect.
#include "server/HTTPLib_Indy.h"
#include "server/HTTPLib_WinHttp.h"

namespace {
class TfxUnavailableHttpLib : public IfxHttpLib {
 public:
  void DoRequest(const TfxHttpRequestParams&, IfxHttpResponsePtr&) override {
    throw EOleSysError(fxWinHttpInternalError, "HTTP connections are not available in this build of the program");
  }
  bool SameError(const std::exception&, int) override { return false; }
};
}  // namespace

IfxHttpLibPtr CreateWinHttpLib() { return std::make_shared<TfxUnavailableHttpLib>(); }
IfxHttpLibPtr CreateWinHttpLib(const TfxHttpLimits&) { return std::make_shared<TfxUnavailableHttpLib>(); }
IfxHttpLibPtr CreateIndyHttpLib() { return std::make_shared<TfxUnavailableHttpLib>(); }
IfxHttpLibPtr CreateIndyHttpLib(const TfxHttpLimits&) { return std::make_shared<TfxUnavailableHttpLib>(); }
