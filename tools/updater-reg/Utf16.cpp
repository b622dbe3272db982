/*
 * Converts strings between UTF-8 and UTF-16LE by way of single code points. Each direction decodes
 * one character, checks it and appends it in the other encoding, so malformed input raises
 * EConvertError and no partial result is returned.
 */
#include "Utf16.h"

#include "platform/SysExceptions.h"

namespace {
// Decodes one character at APos and moves APos past it; false when the bytes there
// are not valid UTF-8 (overlong forms and surrogates included).
bool NextCodePoint(const std::string& AText, size_t& APos, uint32_t& ACode) {
  // Through uint8_t, because a plain char may be signed and bytes from 0x80 up would then turn
  // negative in the shifts and comparisons.
  auto Byte = [&](size_t I) { return static_cast<uint8_t>(AText[I]); };
  uint8_t Lead = Byte(APos);
  int Extra = Lead < 0x80         ? 0
              : (Lead >> 5) == 6  ? 1
              : (Lead >> 4) == 14 ? 2
              : (Lead >> 3) == 30 ? 3
                                  : -1;
  // Rejects a stray continuation byte as lead and a sequence cut off by the end of the text,
  // before the loop reads its bytes.
  if (Extra < 0 || APos + Extra + 1 > AText.size()) return false;
  // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three extra
  // bytes. For E2 82 AC the code grows from 2 to 0x82 to 0x20AC.
  ACode = Extra == 0 ? Lead : Lead & (0x3F >> Extra);
  for (int I = 1; I <= Extra; ++I) {
    if ((Byte(APos + I) & 0xC0) != 0x80) return false;
    ACode = (ACode << 6) | (Byte(APos + I) & 0x3F);
  }
  // The smallest code that needs each length; C0 80 decodes to 0, below 0x80, and is refused as
  // overlong.
  static const uint32_t Minimum[] = {0, 0x80, 0x800, 0x10000};
  APos += Extra + 1;
  return ACode >= Minimum[Extra] && ACode <= 0x10FFFF && (ACode < 0xD800 || ACode > 0xDFFF);
}

void AppendUnit(std::vector<uint8_t>& AOut, uint32_t AUnit) {
  AOut.push_back(static_cast<uint8_t>(AUnit & 0xFF));
  AOut.push_back(static_cast<uint8_t>(AUnit >> 8));
}

void AppendUtf8(std::string& AOut, uint32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
    return;
  }
  int Extra = ACode < 0x800 ? 1 : ACode < 0x10000 ? 2 : 3;
  static const uint8_t Lead[] = {0, 0xC0, 0xE0, 0xF0};
  AOut += static_cast<char>(Lead[Extra] | (ACode >> (6 * Extra)));
  for (int I = Extra - 1; I >= 0; --I)
    AOut += static_cast<char>(0x80 | ((ACode >> (6 * I)) & 0x3F));
}
}  // namespace

std::vector<uint8_t> Utf8ToUtf16Le(const std::string& AText) {
  std::vector<uint8_t> Out;
  size_t Pos = 0;
  while (Pos < AText.size()) {
    uint32_t Code = 0;
    if (!NextCodePoint(AText, Pos, Code)) throw EConvertError("The text is not valid UTF-8");
    if (Code < 0x10000) {
      AppendUnit(Out, Code);
    } else {
      // 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D, its lower ten bits 0x200
      // give DE00.
      AppendUnit(Out, 0xD800 + ((Code - 0x10000) >> 10));
      AppendUnit(Out, 0xDC00 + ((Code - 0x10000) & 0x3FF));
    }
  }
  return Out;
}

std::string Utf16LeToUtf8(const uint8_t* AData, size_t ASize) {
  if (ASize % 2 != 0) throw EConvertError("UTF-16 text of an odd number of bytes");
  std::string Out;
  auto Unit = [&](size_t I) {
    return static_cast<uint32_t>(AData[2 * I] | (AData[2 * I + 1] << 8));
  };
  for (size_t I = 0; I < ASize / 2; ++I) {
    uint32_t Code = Unit(I);
    // The bound on I + 1 comes before the read of the next unit. A high surrogate at the end, or a
    // low one on its own, falls to the error below.
    if (Code >= 0xD800 && Code <= 0xDBFF && I + 1 < ASize / 2 && Unit(I + 1) >= 0xDC00 &&
        Unit(I + 1) <= 0xDFFF)
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Unit(++I) - 0xDC00);
    else if (Code >= 0xD800 && Code <= 0xDFFF)
      throw EConvertError("UTF-16 text with an unpaired surrogate");
    AppendUtf8(Out, Code);
  }
  return Out;
}
