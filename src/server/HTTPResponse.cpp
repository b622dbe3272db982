/*
 * Holds one finished answer in memory, parses its header text when first asked and gives its body
 * as a stream or as a string.
 */
#include "server/HTTPResponse.h"

TfxHttpResponse::TfxHttpResponse(int AStatusCode, std::string AStatusText, std::string AHeaderText,
                                 std::string ACookies, std::string ABody)
    : FStatusCode(AStatusCode),
      FStatusText(std::move(AStatusText)),
      FHeaderText(std::move(AHeaderText)),
      FCookies(std::move(ACookies)),
      FDocument(std::move(ABody), std::ios::in | std::ios::binary) {}

const TfxHttpHeaders& TfxHttpResponse::Headers() {
  std::call_once(FHeadersBuilt, [this] { FHeaders = TfxHttpHeaders::FromText(FHeaderText, ':'); });
  return FHeaders;
}

std::string TfxHttpResponse::TakeDocument() {
  std::string Body = std::move(FDocument).str();  // the stream's buffer itself
  // Leaves a valid, empty stream: a second call gives "".
  FDocument.str(std::string());
  return Body;
}
