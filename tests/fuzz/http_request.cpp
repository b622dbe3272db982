// The peer server's reading of requests: HTTP/1.1 requests one after another from a
// connection (the bytes arrive through a socket pair whose sending side is closed
// after the input), then the request protocol of each (form or raw body, packed or
// not, method and session). A request that breaks either is refused with its
// status or EBadRequest.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "FuzzSupport.h"
#include "HttpRequest.h"
#include "RequestProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > 100 * 1024) return 0;  // the input must fit in the socket's buffer
  int Pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, Pair) != 0) std::abort();
  if (ASize > 0 && write(Pair[0], AData, ASize) != static_cast<ssize_t>(ASize)) std::abort();
  shutdown(Pair[0], SHUT_WR);

  std::string Buffer;
  try {
    THttpRequest Request;
    for (int Count = 0; Count < 64 && ReadHttpRequest(Pair[1], Buffer, Request); ++Count) {
      FUZZ_CHECK(Request.Version.rfind("HTTP/1.", 0) == 0);
      Request.KeepAlive();
      try {
        TProtocolRequest Protocol = ParseProtocolRequest(Request.Header("Content-Type"), Request.Header("method"),
                                                         Request.Header("sessionid"), Request.Body);
        FUZZ_CHECK(!Protocol.Method.empty());
      } catch (const EBadRequest&) {
        // answered with status 400
      }
    }
  } catch (const EHttpRequestError& E) {
    FUZZ_CHECK(E.Status >= 400 && E.Status < 600);
  }
  close(Pair[0]);
  close(Pair[1]);

  // The form body on its own: the raw input as the fields of a request.
  std::string Text = FuzzText(AData, ASize);
  ParseFormBody(Text);
  PercentDecode(Text);
  return 0;
}
