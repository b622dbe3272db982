#include "Base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/Base64Avx2.h"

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

// The fast path of the decoder: per position in a group of four, each character's
// six bits already shifted into place, and bit 24 set for anything that is not an
// alphabet character, so that one OR gives both the group and whether it is clean.
constexpr uint32_t NotAlphabet = 1u << 24;

constexpr std::array<uint32_t, 256> MakeShifted(int AShift) {
  std::array<uint32_t, 256> Shifted{};
  for (int C = 0; C < 256; ++C) Shifted[C] = Table[C] < 64 ? uint32_t{Table[C]} << AShift : NotAlphabet;
  return Shifted;
}

constexpr std::array<uint32_t, 256> Shifted18 = MakeShifted(18);
constexpr std::array<uint32_t, 256> Shifted12 = MakeShifted(12);
constexpr std::array<uint32_t, 256> Shifted6 = MakeShifted(6);
constexpr std::array<uint32_t, 256> Shifted0 = MakeShifted(0);

// The encoder takes twelve bits at a time: both of their characters at once.
constexpr std::array<std::array<char, 2>, 4096> MakePairs() {
  std::array<std::array<char, 2>, 4096> Pairs{};
  for (int I = 0; I < 4096; ++I) Pairs[I] = {Alphabet[I >> 6], Alphabet[I & 63]};
  return Pairs;
}

constexpr std::array<std::array<char, 2>, 4096> Pairs = MakePairs();

uint64_t LoadBigEndian64(const unsigned char* ABytes) {
  uint64_t Value;
  std::memcpy(&Value, ABytes, sizeof Value);
  return std::endian::native == std::endian::little ? __builtin_bswap64(Value) : Value;
}

// Writes the three bytes of a 24-bit group (and one byte more, which the next
// group or the final size overwrites: the caller leaves room for it).
void StoreGroup(uint32_t AGroup, char* AOut) {
  uint32_t Value = AGroup << 8;
  if (std::endian::native == std::endian::little) Value = __builtin_bswap32(Value);
  std::memcpy(AOut, &Value, sizeof Value);
}

// The same for two groups: six bytes and two more.
void StoreGroups(uint32_t AFirst, uint32_t ASecond, char* AOut) {
  uint64_t Value = (uint64_t{AFirst} << 40) | (uint64_t{ASecond} << 16);
  if (std::endian::native == std::endian::little) Value = __builtin_bswap64(Value);
  std::memcpy(AOut, &Value, sizeof Value);
}

uint32_t DecodeGroup(const unsigned char* AText) {
  return Shifted18[AText[0]] | Shifted12[AText[1]] | Shifted6[AText[2]] | Shifted0[AText[3]];
}

// Decodes whole groups of four alphabet characters for as long as they come, 32
// characters at a time with AVX2 (AVector), then two groups at a time while there
// are two; gives the count of text characters used and advances AOut, which has
// room up to AOutEnd.
size_t DecodeRun(const unsigned char* AText, size_t ALength, char*& AOut, const char* AOutEnd, bool AVector) {
  size_t Pos = AVector ? DecodeBlocksAvx2(AText, ALength, AOut, AOutEnd) : 0;
  char* Out = AOut;  // a local pointer: stores through it cannot change it
  for (; Pos + 8 <= ALength; Pos += 8, Out += 6) {
    uint32_t First = DecodeGroup(AText + Pos), Second = DecodeGroup(AText + Pos + 4);
    if ((First | Second) & NotAlphabet) break;  // whitespace, padding or a stranger
    StoreGroups(First, Second, Out);
  }
  for (; Pos + 4 <= ALength; Pos += 4, Out += 3) {
    uint32_t Group = DecodeGroup(AText + Pos);
    if (Group & NotAlphabet) break;
    StoreGroup(Group, Out);
  }
  AOut = Out;
  return Pos;
}

// Encodes whole groups of three bytes, six at a time while eight can be read; gives
// the count of bytes used and advances AOut.
size_t EncodeRun(const unsigned char* ABytes, size_t ALength, char*& AOut) {
  char* Out = AOut;  // a local pointer: stores through it cannot change it
  size_t Pos = 0;
  for (; Pos + 8 <= ALength; Pos += 6, Out += 8) {
    uint64_t Bits = LoadBigEndian64(ABytes + Pos);
    std::memcpy(Out, Pairs[(Bits >> 52) & 0xFFF].data(), 2);
    std::memcpy(Out + 2, Pairs[(Bits >> 40) & 0xFFF].data(), 2);
    std::memcpy(Out + 4, Pairs[(Bits >> 28) & 0xFFF].data(), 2);
    std::memcpy(Out + 6, Pairs[(Bits >> 16) & 0xFFF].data(), 2);
  }
  for (; Pos + 3 <= ALength; Pos += 3, Out += 4) {
    uint32_t Group = (ABytes[Pos] << 16) | (ABytes[Pos + 1] << 8) | ABytes[Pos + 2];
    std::memcpy(Out, Pairs[Group >> 12].data(), 2);
    std::memcpy(Out + 2, Pairs[Group & 0xFFF].data(), 2);
  }
  AOut = Out;
  return Pos;
}

}  // namespace

std::string EncodeBase64(std::string_view ABytes) {
  std::string Text;
  AppendBase64(ABytes, Text);
  return Text;
}

void AppendBase64(std::string_view ABytes, std::string& AText) { AppendBase64(ABytes, AText, Avx2Supported()); }

void AppendBase64(std::string_view ABytes, std::string& AText, bool AVector) {
  size_t Start = AText.size();
  AText.resize(Start + (ABytes.size() + 2) / 3 * 4, '=');
  const auto* Bytes = reinterpret_cast<const unsigned char*>(ABytes.data());
  char* Out = AText.data() + Start;
  size_t Pos = AVector && Avx2Supported() ? EncodeBlocksAvx2(Bytes, ABytes.size(), Out) : 0;
  Pos += EncodeRun(Bytes + Pos, ABytes.size() - Pos, Out);
  if (size_t Left = ABytes.size() - Pos; Left > 0) {
    uint32_t Group = (Bytes[Pos] << 16) | (Left > 1 ? Bytes[Pos + 1] << 8 : 0);
    Out[0] = Alphabet[Group >> 18];
    Out[1] = Alphabet[(Group >> 12) & 63];
    if (Left > 1) Out[2] = Alphabet[(Group >> 6) & 63];
  }
}

bool DecodeBase64(std::string_view AText, std::string& AOut) { return DecodeBase64(AText, AOut, Avx2Supported()); }

bool DecodeBase64(std::string_view AText, std::string& AOut, bool AVector) {
  AOut.resize(Base64DecodeRoom(AText.size()));
  size_t Length = 0;
  if (!DecodeBase64Into(AText, AOut.data(), Length, AVector)) return false;
  AOut.resize(Length);
  return true;
}

size_t Base64DecodeRoom(size_t ATextLength) {
  // Three bytes per group of four, and room for the bytes that the vector kernel
  // and StoreGroups write beyond theirs (8 and 2), so that a text without blanks
  // gets its last whole block of 32 characters decoded by the kernel.
  return ATextLength / 4 * 3 + 8;
}

bool DecodeBase64Into(std::string_view AText, char* AOut, size_t& ALength) {
  return DecodeBase64Into(AText, AOut, ALength, Avx2Supported());
}

bool DecodeBase64Into(std::string_view AText, char* AOut, size_t& ALength, bool AVector) {
  char* Out = AOut;
  const char* OutEnd = AOut + Base64DecodeRoom(AText.size());
  const bool Vector = AVector && Avx2Supported();
  const auto* Text = reinterpret_cast<const unsigned char*>(AText.data());
  size_t Pos = 0;
  uint32_t Group = 0;
  int Count = 0, Padding = 0;
  bool Ended = false;  // a padded group was the last
  while (Pos < AText.size()) {
    if (Count == 0 && !Ended) Pos += DecodeRun(Text + Pos, AText.size() - Pos, Out, OutEnd, Vector);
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
    StoreGroup(Group, Out);
    Out += 3 - Padding;
    Group = 0;
    Count = 0;
    Ended = Padding > 0;  // nothing but whitespace may follow
  }
  if (Count != 0) return false;
  ALength = static_cast<size_t>(Out - AOut);
  return true;
}
