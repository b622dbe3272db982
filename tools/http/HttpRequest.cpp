/*
 * Reads requests one at a time from a buffer that outlives the call. ReadHttpRequest gathers bytes
 * up to the blank line, ParseHead splits the head, BodyLength gives the size of the body, and just
 * those bytes are cut from the buffer, so the start of a following request waits for the next
 * call. Errors carry the status to answer; the buffer is then left uncut, so reading cannot simply
 * go on after one.
 */
#include "HttpRequest.h"

#include <cctype>
#include <charconv>

#include "HttpSocket.h"

namespace {

constexpr size_t MaxHeaderBytes = 64 * 1024;
constexpr size_t MaxBodyBytes = 256 * 1024 * 1024;

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  // The casts matter: tolower is undefined for negative values, which a plain char above 127 may
  // have.
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

bool ContainsToken(std::string_view AList, std::string_view AToken) {
  size_t Start = 0;
  while (Start <= AList.size()) {
    // A missing comma becomes the end of the list, so the last item is seen too. In "keep-alive,
    // close" the comma is at 10 and the second round takes " close"; Start then becomes 18, past
    // the size of 17, and the loop ends.
    size_t End = std::min(AList.find(',', Start), AList.size());
    std::string_view Item = AList.substr(Start, End - Start);
    while (!Item.empty() && (Item.front() == ' ' || Item.front() == '\t')) Item.remove_prefix(1);
    while (!Item.empty() && (Item.back() == ' ' || Item.back() == '\t')) Item.remove_suffix(1);
    if (SameTextAscii(Item, AToken)) return true;
    Start = End + 1;
  }
  return false;
}

std::string_view Trimmed(std::string_view AText) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t')) AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t' || AText.back() == '\r')) AText.remove_suffix(1);
  return AText;
}

void ParseHead(std::string_view AHead, THttpRequest& ARequest) {
  size_t LineEnd = AHead.find("\r\n");
  std::string_view Line = AHead.substr(0, LineEnd);
  // The first and last spaces bound the target: in "POST / HTTP/1.1" they are at 4 and 6, leaving
  // "/". A line with one space gives the same position twice and is refused.
  size_t First = Line.find(' '), Second = Line.rfind(' ');
  if (First == std::string_view::npos || Second == First) throw EHttpRequestError(400);
  ARequest.Method = Line.substr(0, First);
  ARequest.Target = Line.substr(First + 1, Second - First - 1);
  ARequest.Version = Line.substr(Second + 1);
  if (!ARequest.Version.starts_with("HTTP/1.")) throw EHttpRequestError(505);
  // LineEnd stands at the line break before the next header. The head comes without its closing
  // blank line, so the last header has no break after it, and the search result npos ends the
  // loop.
  while (LineEnd != std::string_view::npos && LineEnd + 2 < AHead.size()) {
    size_t Start = LineEnd + 2;
    LineEnd = AHead.find("\r\n", Start);
    Line = AHead.substr(Start, LineEnd == std::string_view::npos ? std::string_view::npos : LineEnd - Start);
    if (Line.empty()) continue;
    size_t Colon = Line.find(':');
    if (Colon == std::string_view::npos || Colon == 0) throw EHttpRequestError(400);
    ARequest.Headers.emplace_back(std::string(Line.substr(0, Colon)), std::string(Trimmed(Line.substr(Colon + 1))));
  }
}

size_t BodyLength(const THttpRequest& ARequest) {
  // Such a body has no length known in advance; reading on would take its bytes for the next
  // request.
  if (!ARequest.Header("Transfer-Encoding").empty()) throw EHttpRequestError(501);
  std::string Text = ARequest.Header("Content-Length");
  if (Text.empty()) return 0;
  size_t Length = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Length);
  // The whole text must be a number: "12a" stops early and "-1" does not parse. A value too large
  // for size_t also gives 400, while one that fits but exceeds the limit gives 413.
  if (Error != std::errc() || End != Text.data() + Text.size()) throw EHttpRequestError(400);
  if (Length > MaxBodyBytes) throw EHttpRequestError(413);
  return Length;
}

}  // namespace

bool ReadHttpRequest(int ASocket, std::string& ABuffer, THttpRequest& ARequest) {
  size_t HeadEnd;
  while ((HeadEnd = ABuffer.find("\r\n\r\n")) == std::string::npos) {
    // Tested before each further read, so a head that never ends cannot grow the buffer without
    // bound.
    if (ABuffer.size() > MaxHeaderBytes) throw EHttpRequestError(431);
    if (!ReceiveMore(ASocket, ABuffer)) {
      // An end with nothing buffered falls between requests and is normal; with bytes waiting, a
      // request was cut off.
      if (ABuffer.empty()) return false;
      throw EHttpRequestError(400);
    }
  }
  // ParseHead appends headers, so those of an earlier request must be cleared first.
  ARequest = THttpRequest{};
  ParseHead(std::string_view(ABuffer).substr(0, HeadEnd), ARequest);
  size_t Length = BodyLength(ARequest);
  size_t BodyStart = HeadEnd + 4;
  // When the client is gone, sending fails and reading its body fails next.
  if (ABuffer.size() - BodyStart < Length && ContainsToken(ARequest.Header("Expect"), "100-continue"))
    SendAllBytes(ASocket, "HTTP/1.1 100 Continue\r\n\r\n");
  // Room for the whole body is made once, so the buffer need not be moved repeatedly as it grows.
  ABuffer.reserve(BodyStart + Length);
  while (ABuffer.size() - BodyStart < Length)
    if (!ReceiveMore(ASocket, ABuffer)) throw EHttpRequestError(400);
  ARequest.Body.assign(ABuffer, BodyStart, Length);
  // Only after the body is copied out; any bytes beyond it stay at the front for the next call.
  ABuffer.erase(0, BodyStart + Length);
  return true;
}

std::string THttpRequest::Header(std::string_view AName) const {
  for (const auto& [Name, Value] : Headers)
    if (SameTextAscii(Name, AName)) return Value;
  return {};
}

bool THttpRequest::KeepAlive() const {
  std::string Connection = Header("Connection");
  // "close" wins even when "keep-alive" is listed too. Without either, HTTP/1.0 closes and later
  // 1.x versions stay open.
  if (ContainsToken(Connection, "close")) return false;
  return Version != "HTTP/1.0" || ContainsToken(Connection, "keep-alive");
}

const char* HttpReason(int AStatus) {
  switch (AStatus) {
    case 100: return "Continue";
    case 200: return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

