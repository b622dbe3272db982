/*
 * Checks UTF-8 by taking the length from the lead byte, decoding the sequence and testing the
 * resulting code point.
 */
#include "Charset.h"

#include <cstdint>

size_t Utf8SequenceLength(unsigned char ALead) {
  if (ALead < 0x80) return 1;
  if ((ALead & 0xE0) == 0xC0) return 2;
  if ((ALead & 0xF0) == 0xE0) return 3;
  if ((ALead & 0xF8) == 0xF0) return 4;
  return 1;
}

namespace {

// The length of the well-formed UTF-8 sequence at APos, 0 when it is not one.
size_t ValidUtf8SequenceLength(const std::string& AText, size_t APos) {
  auto Byte = [&](size_t I) { return static_cast<unsigned char>(AText[I]); };
  unsigned char Lead = Byte(APos);
  size_t Length = Utf8SequenceLength(Lead);
  // Length 1 also stands for a stray continuation or invalid lead byte, hence the second look.
  if (Length == 1) return Lead < 0x80 ? 1 : 0;
  if (APos + Length > AText.size()) return 0;
  // Keeps the lead's payload bits: for D0 9F, 0xD0 & 0x1F is 0x10, and the loop makes 0x41F.
  uint32_t Code = Lead & (0x7F >> Length);
  for (size_t I = 1; I < Length; ++I) {
    if ((Byte(APos + I) & 0xC0) != 0x80) return 0;
    Code = (Code << 6) | (Byte(APos + I) & 0x3F);
  }
  // Indexed by length; C0 80 decodes to 0, below 0x80, and is refused as overlong.
  static const uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Code < Smallest[Length] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0;
  return Length;
}

}  // namespace

bool IsValidUtf8(const std::string& AText) {
  size_t Pos = 0;
  while (Pos < AText.size()) {
    size_t Length = ValidUtf8SequenceLength(AText, Pos);
    if (Length == 0) return false;
    Pos += Length;
  }
  return true;
}
