// An HTTP answer as both back-ends read it: the reason phrase of the status line,
// the header lines (looked up by name), the body handed over whole. Also the custom
// header lines of a request, which must never let a line break through.
#include <string>

#include "FuzzSupport.h"
#include "platform/SysExceptions.h"
#include "server/HTTPHeaders.h"
#include "server/HTTPRequestLines.h"
#include "server/HTTPResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::string Input = FuzzText(AData, ASize);
  size_t HeadEnd = Input.find("\r\n\r\n");
  std::string Head = Input.substr(0, HeadEnd);
  std::string Body = HeadEnd == std::string::npos ? std::string() : Input.substr(HeadEnd + 4);
  size_t LineEnd = Head.find('\n');
  std::string StatusLine = Head.substr(0, LineEnd);
  std::string HeaderText = LineEnd == std::string::npos ? std::string() : Head.substr(LineEnd + 1);

  std::string Reason = ReasonPhrase(StatusLine);
  FUZZ_CHECK(Reason.size() <= StatusLine.size());
  TfxHttpHeaders Headers = TfxHttpHeaders::FromText(HeaderText, ':');
  for (int I = 0; I < Headers.Count(); ++I) {
    FUZZ_CHECK(!Headers[I].empty());
    std::string Name = Headers.Name(I);
    Headers.Value(I);
    if (!Name.empty()) FUZZ_CHECK(Headers.IndexOfName(Name) <= I);
  }
  Headers.Values("Location");
  Headers.Values("Set-Cookie");
  ProxyPortNumber(Headers.Values("Content-Length"));

  TfxHttpResponse Response(200, Reason, HeaderText, Headers.Values("Set-Cookie"), Body);
  FUZZ_CHECK(Response.Headers().Count() == Headers.Count());
  FUZZ_CHECK(Response.TakeDocument() == Body);

  TfxHttpHeaders Custom = TfxHttpHeaders::FromText(Head, '=');
  try {
    for (const std::string& Line : CustomHeaderLines(&Custom))
      FUZZ_CHECK(Line.find_first_of("\r\n") == std::string::npos);
  } catch (const Exception&) {
    // a line with a line break in it is refused
  }
  IsMethodToken(StatusLine);
  return 0;
}
