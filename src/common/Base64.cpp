#include "Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t Invalid = 0xFF;
constexpr uint8_t Space = 0xFE;
constexpr uint8_t Pad = 0xFD;

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> Table{};
  for (auto& Entry : Table) Entry = Invalid;
  for (uint8_t I = 0; I < 64; ++I) Table[static_cast<uint8_t>(Alphabet[I])] = I;
  for (char C : {' ', '\t', '\r', '\n'}) Table[static_cast<uint8_t>(C)] = Space;
  Table['='] = Pad;
  return Table;
}

constexpr std::array<uint8_t, 256> Table = MakeTable();

// Decodes whole groups of four alphabet characters for as long as they come; gives
// the count of text characters used and advances AOut.
size_t DecodeRun(const unsigned char* AText, size_t ALength, char*& AOut) {
  size_t Pos = 0;
  for (; Pos + 4 <= ALength; Pos += 4) {
    uint32_t A = Table[AText[Pos]], B = Table[AText[Pos + 1]], C = Table[AText[Pos + 2]], D = Table[AText[Pos + 3]];
    if ((A | B | C | D) & 0xC0) break;  // whitespace, padding or a stranger
    uint32_t Group = (A << 18) | (B << 12) | (C << 6) | D;
    AOut[0] = static_cast<char>(Group >> 16);
    AOut[1] = static_cast<char>(Group >> 8);
    AOut[2] = static_cast<char>(Group);
    AOut += 3;
  }
  return Pos;
}

}  // namespace

std::string EncodeBase64(std::string_view ABytes) {
  std::string Text((ABytes.size() + 2) / 3 * 4, '=');
  const auto* Bytes = reinterpret_cast<const unsigned char*>(ABytes.data());
  char* Out = Text.data();
  size_t Pos = 0;
  for (; Pos + 3 <= ABytes.size(); Pos += 3, Out += 4) {
    uint32_t Group = (Bytes[Pos] << 16) | (Bytes[Pos + 1] << 8) | Bytes[Pos + 2];
    Out[0] = Alphabet[Group >> 18];
    Out[1] = Alphabet[(Group >> 12) & 63];
    Out[2] = Alphabet[(Group >> 6) & 63];
    Out[3] = Alphabet[Group & 63];
  }
  if (size_t Left = ABytes.size() - Pos; Left > 0) {
    uint32_t Group = (Bytes[Pos] << 16) | (Left > 1 ? Bytes[Pos + 1] << 8 : 0);
    Out[0] = Alphabet[Group >> 18];
    Out[1] = Alphabet[(Group >> 12) & 63];
    if (Left > 1) Out[2] = Alphabet[(Group >> 6) & 63];
  }
  return Text;
}

bool DecodeBase64(std::string_view AText, std::string& AOut) {
  AOut.resize(AText.size() / 4 * 3 + 3);
  char* Out = AOut.data();
  const auto* Text = reinterpret_cast<const unsigned char*>(AText.data());
  size_t Pos = 0;
  uint32_t Group = 0;
  int Count = 0, Padding = 0;
  bool Ended = false;  // a padded group was the last
  while (Pos < AText.size()) {
    if (Count == 0 && !Ended) Pos += DecodeRun(Text + Pos, AText.size() - Pos, Out);
    if (Pos >= AText.size()) break;
    uint8_t Value = Table[Text[Pos++]];
    if (Value == Space) continue;
    if (Value == Invalid || Ended) return false;
    if (Value == Pad) {
      if (Count < 2) return false;
      ++Padding;
      Value = 0;
    } else if (Padding > 0) {
      return false;  // data after the padding
    }
    Group = (Group << 6) | Value;
    if (++Count < 4) continue;
    Out[0] = static_cast<char>(Group >> 16);
    Out[1] = static_cast<char>(Group >> 8);
    Out[2] = static_cast<char>(Group);
    Out += 3 - Padding;
    Group = 0;
    Count = 0;
    Ended = Padding > 0;  // nothing but whitespace may follow
  }
  if (Count != 0) return false;
  AOut.resize(static_cast<size_t>(Out - AOut.data()));
  return true;
}
