/*
 * Compiles a file name mask into tokens once and matches names against them. The constructor
 * decodes the mask from UTF-8 and folds ASCII letters to upper case, and MatchesText folds the
 * name's characters the same way, so both sides compare directly. Matches walks ASCII names byte
 * by byte and decodes others first, through the same template. The mask "*.*" skips the tokens
 * altogether and therefore also accepts names without a dot.
 */
#include "FileMasks.h"

#include <type_traits>

#include "platform/SysExceptions.h"

namespace {

char32_t FoldAscii(char32_t AChar) { return AChar >= 'a' && AChar <= 'z' ? AChar - 'a' + 'A' : AChar; }

[[noreturn]] void InvalidMask(const std::string& AMask, size_t APos) {
  throw EMaskException("'" + AMask + "' is an invalid mask at (" + std::to_string(APos + 1) + ")");
}

// The length of the UTF-8 sequence that starts with this byte, 0 for no start byte.
int SequenceLength(unsigned char AByte) {
  if (AByte < 0x80) return 1;
  if ((AByte & 0xE0) == 0xC0) return 2;
  if ((AByte & 0xF0) == 0xE0) return 3;
  if ((AByte & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::u32string DecodeUtf8(const std::string& AText) {
  std::u32string Result;
  Result.reserve(AText.size());
  for (size_t I = 0; I < AText.size();) {
    unsigned char Byte = static_cast<unsigned char>(AText[I]);
    int Length = SequenceLength(Byte);
    bool Valid = Length > 0 && I + Length <= AText.size();
    // Keeps the payload bits of the first byte, and each following byte adds six: 0xD0 0x96 gives
    // 0x10, then 0x10 * 64 + 0x16 = 0x416.
    char32_t Char = Length == 1 ? Byte : (Byte & (0x7F >> Length));
    for (int K = 1; Valid && K < Length; ++K) {
      unsigned char Next = static_cast<unsigned char>(AText[I + K]);
      Valid = (Next & 0xC0) == 0x80;
      Char = (Char << 6) | (Next & 0x3F);
    }
    Result += Valid ? Char : char32_t(Byte);
    // After a broken sequence only one byte is consumed, so the bytes behind it are decoded
    // afresh.
    I += Valid ? Length : 1;
  }
  return Result;
}

TFileMask::TFileMask(const std::string& AMask) : FText(AMask), FMatchesAll(AMask == "*.*") {
  if (FMatchesAll) return;
  std::u32string Mask = DecodeUtf8(AMask);
  for (size_t I = 0; I < Mask.size(); ++I) {
    TToken Token;
    if (Mask[I] == U'*') {
      if (!FTokens.empty() && FTokens.back().Kind == TKind::AnyRun) continue;
      Token.Kind = TKind::AnyRun;
    } else if (Mask[I] == U'?') {
      Token.Kind = TKind::AnyChar;
    } else if (Mask[I] == U'[') {
      // ParseSet adds the token itself and returns the position of "]", which the loop's own
      // increment then passes.
      I = ParseSet(Mask, I);
      continue;
    } else {
      Token.Char = FoldAscii(Mask[I]);
    }
    FTokens.push_back(Token);
  }
}

// Reads the set that starts at APos ("["), adds its token, gives the position of
// its closing "]".
size_t TFileMask::ParseSet(const std::u32string& AMask, size_t APos) {
  TToken Token;
  Token.Kind = TKind::Set;
  size_t I = APos + 1;
  if (I < AMask.size() && AMask[I] == U'!') {
    Token.Negated = true;
    ++I;
  }
  char32_t Last = 0;
  for (; I < AMask.size() && AMask[I] != U']'; ++I) {
    if (AMask[I] != U'-') {
      Last = FoldAscii(AMask[I]);
      if (Last < 256) Token.Set.set(Last);
      continue;
    }
    // A range starts at the last single character, so "[-f]" has no start and raises. The
    // increment moves on to the range's end character.
    if (Last == 0 || ++I >= AMask.size()) InvalidMask(FText, I);
    for (char32_t C = Last; C <= FoldAscii(AMask[I]) && C < 256; ++C) Token.Set.set(C);
  }
  if (I >= AMask.size() || Token.Set.none()) InvalidMask(FText, I);
  FTokens.push_back(Token);
  return I;
}

bool TFileMask::MatchesChar(const TToken& AToken, char32_t AChar) const {
  switch (AToken.Kind) {
    case TKind::AnyChar:
      return true;
    case TKind::Set:
      // Characters from 256 up have no bit: they lie outside every plain set and inside every
      // negated one.
      return (AChar < 256 && AToken.Set.test(AChar)) != AToken.Negated;
    default:
      return AToken.Char == AChar;
  }
}

// The classic wildcard walk: a "*" remembers where it stood, and a mismatch later
// lets it take one more character.
template <class TText>
bool TFileMask::MatchesText(const TText& AName) const {
  size_t T = 0, N = 0;
  // Only the latest "*" is remembered. For "*ab" and "aab", the second "a" fails against "b", so
  // the star takes the first "a" and matching resumes at position 1, where "ab" fits.
  size_t StarToken = std::u32string::npos, StarName = 0;
  while (N < AName.size()) {
    char32_t Char = FoldAscii(static_cast<std::make_unsigned_t<typename TText::value_type>>(AName[N]));
    if (T < FTokens.size() && FTokens[T].Kind == TKind::AnyRun) {
      StarToken = T++;
      StarName = N;
    } else if (T < FTokens.size() && MatchesChar(FTokens[T], Char)) {
      ++T;
      ++N;
    } else if (StarToken != std::u32string::npos) {
      T = StarToken + 1;
      N = ++StarName;
    } else {
      return false;
    }
  }
  while (T < FTokens.size() && FTokens[T].Kind == TKind::AnyRun) ++T;
  // Tokens left over after the name has ended mean no match: "a?" refuses "a", while "a*" accepts
  // it.
  return T == FTokens.size();
}

bool TFileMask::Matches(const std::string& AName) const {
  if (FMatchesAll) return true;
  // Names of ASCII characters only (the usual case) are matched byte by byte.
  for (char C : AName)
    if (static_cast<unsigned char>(C) >= 0x80) return MatchesText(DecodeUtf8(AName));
  return MatchesText(AName);
}
