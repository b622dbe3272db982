// TfxHttpResponse, the response that both HTTP back-ends give: status, reason phrase,
// header lines (parsed on first use), cookies and the body as an in-memory stream that
// the response owns. Reference-counted; one thread at a time.
#pragma once

#include <mutex>
#include <sstream>
#include <string>

#include "server/HTTPClient.h"

class TfxHttpResponse : public IfxHttpResponse {
 public:
  // AHeaderText: the header lines after the status line, CR LF or LF ended.
  TfxHttpResponse(int AStatusCode, std::string AStatusText, std::string AHeaderText,
                  std::string ACookies, std::string ABody);

  std::istream& Document() override { return FDocument; }
  std::string TakeDocument() override;
  const TfxHttpHeaders& Headers() override;
  std::string Cookies() override { return FCookies; }
  int StatusCode() override { return FStatusCode; }
  std::string StatusText() override { return FStatusText; }

 private:
  int FStatusCode;
  std::string FStatusText;
  std::string FHeaderText;
  std::once_flag FHeadersBuilt;
  TfxHttpHeaders FHeaders{':'};
  std::string FCookies;
  std::istringstream FDocument;
};
