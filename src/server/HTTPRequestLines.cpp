/*
 * Holds the text work on requests and answers that needs no connection. The functions keep no
 * state and do not call one another. Unusable input gives a default or false, except that a line
 * break in a custom header raises.
 */
#include "server/HTTPRequestLines.h"

#include <cstring>

#include "common/NSysUtils.h"
#include "platform/SysExceptions.h"

namespace {
constexpr long DefaultProxyPort = 80;
}  // namespace

std::string ReasonPhrase(const std::string& AStatusLine) {
  // The phrase starts after the second space: in "HTTP/1.1 404 Not Found" the spaces are at 8 and
  // 12, which leaves "Not Found".
  size_t Code = AStatusLine.find(' ');
  if (Code == std::string::npos) return "";
  size_t Reason = AStatusLine.find(' ', Code + 1);
  return Reason == std::string::npos ? "" : Trim(AStatusLine.substr(Reason + 1));
}

long ProxyPortNumber(const std::string& APort) {
  int Port = 0;
  // Both "0" and "70000" are numbers but no ports, so they give 80 as well.
  if (!TryStrToInt(APort, Port) || Port < 1 || Port > 65535) return DefaultProxyPort;
  return Port;
}

std::vector<std::string> CustomHeaderLines(const TfxHttpHeaders* AHeaders) {
  std::vector<std::string> Result;
  if (!AHeaders) return Result;
  for (int I = 0; I < AHeaders->Count(); ++I) {
    // Checked before the name is looked at, so a nameless line with a break raises too instead of
    // being left out.
    if ((*AHeaders)[I].find_first_of("\r\n") != std::string::npos)
      throw EArgumentException("HTTP header line holds a line break: " + (*AHeaders)[I]);
    std::string Name = AHeaders->Name(I);
    if (!Name.empty()) Result.push_back(Name + ": " + AHeaders->Value(I));
  }
  return Result;
}

bool IsMethodToken(const std::string& AMethod) {
  if (AMethod.empty()) return false;
  for (char Char : AMethod) {
    // strchr also finds the terminating zero of its list, so a zero character must be ruled out
    // first.
    bool Token = (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') ||
                 (Char >= '0' && Char <= '9') ||
                 (Char != '\0' && std::strchr("!#$%&'*+-.^_`|~", Char) != nullptr);
    if (!Token) return false;
  }
  return true;
}

std::string TimeoutText(bool AConnected, bool ATrickled, const TfxHttpLimits& ALimits,
                        const std::string& AURL) {
  // Without a connection ATrickled does not count, and the seconds are ConnectTimeout; both other
  // texts give ReceiveTimeout.
  if (!AConnected)
    return "Сервер не принял соединение за " + std::to_string(ALimits.ConnectTimeout) +
           " с: " + AURL;
  std::string Seconds = std::to_string(ALimits.ReceiveTimeout) + " с: " + AURL;
  if (ATrickled) return "Сервер отвечает медленнее байта в секунду дольше " + Seconds;
  return "Сервер не отвечает " + Seconds;
}
