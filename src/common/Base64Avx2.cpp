#include "Base64Avx2.h"

#include <immintrin.h>

// Only the functions marked with the avx2 target use those instructions; the rest of
// the program is built for the plain instruction set, and Avx2Supported() decides at
// run time whether these functions may be called at all.

namespace {

__attribute__((target("avx2"))) __m256i BothLanes(__m128i ALane) { return _mm256_broadcastsi128_si256(ALane); }

// Twelve bytes at the start of each 128-bit lane become sixteen characters of that lane.
__attribute__((target("avx2"))) __m256i EncodeBlock(__m256i ABytes) {
  // Each group of three bytes a, b, c as the 32-bit word with bytes b, a, c, b: its low
  // half holds the first two sextets at bits 15..10 and 9..4, its high half the last
  // two at bits 11..6 and 5..0.
  const __m256i Spread = BothLanes(_mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  const __m256i Words = _mm256_shuffle_epi8(ABytes, Spread);
  // One multiply moves the first and third sextets down to bytes 0 and 2, the other
  // the second and fourth up to bytes 1 and 3.
  const __m256i FirstThird =
      _mm256_mulhi_epu16(_mm256_and_si256(Words, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
  const __m256i SecondFourth =
      _mm256_mullo_epi16(_mm256_and_si256(Words, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
  const __m256i Sextets = _mm256_or_si256(FirstThird, SecondFourth);
  // Each sextet's range of the alphabet as an index into the offsets that turn it
  // into its character: 0..25 -> 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12.
  __m256i Range = _mm256_subs_epu8(Sextets, _mm256_set1_epi8(51));
  const __m256i Capitals = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), Sextets);
  Range = _mm256_or_si256(Range, _mm256_and_si256(Capitals, _mm256_set1_epi8(13)));
  const __m256i Offsets = BothLanes(_mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                                  '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                                  '/' - 63, 'A', 0, 0));
  return _mm256_add_epi8(Sextets, _mm256_shuffle_epi8(Offsets, Range));
}

// The 32 characters as sextets; false when any of them is not an alphabet character.
// A character is refused when the class bits of its low nibble and of its high nibble
// meet: high nibbles 0-1 and 8-F (bit 0x10) refuse everything; 2 (bit 0x01) all but
// "+" and "/"; 3 (0x02) all but the digits; 4 and 6 (0x04) the nibble 0 ("@", "`");
// 5 and 7 (0x08) the nibbles B to F.
__attribute__((target("avx2"))) bool CharsToSextets(__m256i AChars, __m256i& ASextets) {
  const __m256i Nibble = _mm256_set1_epi8(0x0F);
  const __m256i LowNibbles = _mm256_and_si256(AChars, Nibble);
  const __m256i HighNibbles = _mm256_and_si256(_mm256_srli_epi32(AChars, 4), Nibble);
  const __m256i LowClasses = BothLanes(
      _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A));
  const __m256i HighClasses = BothLanes(
      _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10));
  const __m256i Low = _mm256_shuffle_epi8(LowClasses, LowNibbles);
  const __m256i High = _mm256_shuffle_epi8(HighClasses, HighNibbles);
  if (!_mm256_testz_si256(Low, High)) return false;
  // The offset from character to sextet by high nibble; "/" shares its nibble with
  // "+" and takes the slot before it.
  const __m256i Offsets = BothLanes(_mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a',
                                                  26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0));
  const __m256i Slashes = _mm256_cmpeq_epi8(AChars, _mm256_set1_epi8('/'));
  const __m256i Index = _mm256_add_epi8(HighNibbles, Slashes);
  ASextets = _mm256_add_epi8(AChars, _mm256_shuffle_epi8(Offsets, Index));
  return true;
}

// Sextets to bytes: 24 bytes at the start of the result, 8 bytes of zeros after them.
__attribute__((target("avx2"))) __m256i PackSextets(__m256i ASextets) {
  // Pairs of sextets into 12-bit values, pairs of those into 24-bit values.
  const __m256i Pairs = _mm256_maddubs_epi16(ASextets, _mm256_set1_epi32(0x01400140));
  const __m256i Groups = _mm256_madd_epi16(Pairs, _mm256_set1_epi32(0x00011000));
  // The three bytes of every group, most significant first, at the start of each lane,
  // then both lanes' twelve bytes side by side.
  const __m256i Order =
      BothLanes(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  const __m256i Packed = _mm256_shuffle_epi8(Groups, Order);
  return _mm256_permutevar8x32_epi32(Packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

}  // namespace

bool Avx2Supported() {
  static const bool Supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return Supported;
}

__attribute__((target("avx2"))) size_t EncodeBlocksAvx2(const unsigned char* ABytes, size_t ALength, char*& AOut) {
  char* Out = AOut;  // a local pointer: stores through it cannot change it
  size_t Pos = 0;
  // Two 16-byte loads, 12 bytes apart: each lane gets its twelve bytes (and four more,
  // unused, which must still be inside the input).
  for (; Pos + 28 <= ALength; Pos += 24, Out += 32) {
    const __m128i Low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ABytes + Pos));
    const __m128i High = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ABytes + Pos + 12));
    const __m256i Bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), EncodeBlock(Bytes));
  }
  AOut = Out;
  return Pos;
}

__attribute__((target("avx2"))) size_t DecodeBlocksAvx2(const unsigned char* AText, size_t ALength, char*& AOut,
                                                        const char* AOutEnd) {
  char* Out = AOut;
  size_t Pos = 0;
  for (; Pos + 32 <= ALength && AOutEnd - Out >= 32; Pos += 32, Out += 24) {
    __m256i Sextets;
    if (!CharsToSextets(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(AText + Pos)), Sextets)) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), PackSextets(Sextets));
  }
  AOut = Out;
  return Pos;
}
