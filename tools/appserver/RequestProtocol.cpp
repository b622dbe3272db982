/*
 * ParseProtocolRequest brings both kinds of body into one TProtocolRequest: a raw body is unpacked
 * into the "task" field, a form is split and decoded by ParseFormBody. Both take the session id
 * through ParseSessionID and end at the same check for a method. PackAnswer and LogField work on
 * the texts that go out, to the client and to the log.
 */
#include "RequestProtocol.h"

#include "common/CompressionUtils.h"

namespace {

int HexValue(char AChar) {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  return -1;
}

int64_t ParseSessionID(const std::string& AText) {
  if (AText.empty()) return 0;
  try {
    size_t Used = 0;
    // stoll stops at the first character that is no digit: "12x" uses 2 of 3 characters and is
    // refused. A number out of range raises and ends in the same refusal.
    long long Value = std::stoll(AText, &Used);
    if (Used == AText.size()) return Value;
  } catch (const std::exception&) {
  }
  throw EBadRequest("sessionid is not a number: " + AText);
}

}  // namespace

std::string PercentDecode(const std::string& AText) {
  std::string Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    char Char = AText[I];
    if (Char == '+') {
      // "%41" gives 4 * 16 + 1 = 65, the letter A; a "%4" at the end lacks its second digit and is
      // copied.
      Result += ' ';
    } else if (Char == '%' && I + 2 < AText.size() && HexValue(AText[I + 1]) >= 0 &&
               HexValue(AText[I + 2]) >= 0) {
      Result += static_cast<char>(HexValue(AText[I + 1]) * 16 + HexValue(AText[I + 2]));
      I += 2;
    } else {
      Result += Char;
    }
  }
  return Result;
}

std::map<std::string, std::string> ParseFormBody(const std::string& ABody) {
  std::map<std::string, std::string> Fields;
  size_t Start = 0;
  while (Start <= ABody.size()) {
    size_t End = ABody.find('&', Start);
    if (End == std::string::npos) End = ABody.size();
    std::string Pair = ABody.substr(Start, End - Start);
    if (!Pair.empty()) {
      size_t Equal = Pair.find('=');
      // Split before decoding, so that an escaped "&" or "=" stays part of its name or value.
      // Without "=" the whole pair is the name.
      std::string Name = Pair.substr(0, Equal);
      std::string Value = Equal == std::string::npos ? "" : Pair.substr(Equal + 1);
      Fields[PercentDecode(Name)] = PercentDecode(Value);
    }
    Start = End + 1;
  }
  return Fields;
}

TProtocolRequest ParseProtocolRequest(const std::string& AContentType, const std::string& AMethodHeader,
                                      const std::string& ASessionHeader, const std::string& ABody) {
  TProtocolRequest Request;
  if (AContentType.rfind("application/octet-stream", 0) == 0) {
    Request.Raw = true;
    Request.Method = AMethodHeader;
    Request.SessionID = ParseSessionID(ASessionHeader);
    std::string Body = ABody;
    Request.Packed = HasGzipMarker(Body);
    try {
      DecompressIfMarked(Body);
    } catch (const EZDecompressionError& E) {
      throw EBadRequest(std::string("packed body does not unpack: ") + E.what());
    }
    Request.Fields["task"] = Body;
  } else {
    Request.Fields = ParseFormBody(ABody);
    // A missing field reads as empty here, which the check below refuses.
    Request.Method = Request.Fields["method"];
    Request.SessionID = ParseSessionID(Request.Fields["sessionid"]);
  }
  if (Request.Method.empty()) throw EBadRequest("the request names no method");
  return Request;
}

bool PackAnswer(std::string& AText, bool AZip, bool APackAll) {
  if (!APackAll && !(AZip && AText.size() > CompressionThreshold)) return false;
  CompressBytes(AText, GzipMarker);
  return true;
}

std::string LogField(const std::string& AText) {
  if (AText.empty()) return "-";
  std::string Result = AText;
  // The cast keeps bytes above 127, as in UTF-8 names, from counting as negative and turning into
  // "?".
  for (char& Char : Result)
    if (static_cast<unsigned char>(Char) <= ' ' || Char == 127) Char = '?';
  return Result;
}
