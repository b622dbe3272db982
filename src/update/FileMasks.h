// File name masks of the resource description, one path level each: "*" any run of
// characters, "?" any one character, "[a-f]" a set of characters and ranges, "[!...]"
// its complement, "*.*" every name. Only the ASCII letters are compared without
// regard to case. A compiled mask is immutable; any thread may use it.
#pragma once

#include <bitset>
#include <string>
#include <vector>

class TFileMask {
 public:
  // Raises EMaskException for a set that is not closed, is empty, or holds a range
  // without a start character.
  explicit TFileMask(const std::string& AMask);
  bool Matches(const std::string& AName) const;

 private:
  enum class TKind { Literal, AnyChar, AnyRun, Set };
  struct TToken {
    TKind Kind = TKind::Literal;
    char32_t Char = 0;
    std::bitset<256> Set;
    bool Negated = false;
  };
  bool MatchesChar(const TToken& AToken, char32_t AChar) const;
  template <class TText>
  bool MatchesText(const TText& AName) const;
  size_t ParseSet(const std::u32string& AMask, size_t APos);

  std::string FText;
  bool FMatchesAll = false;
  std::vector<TToken> FTokens;
};

// The characters of a UTF-8 text; a byte that starts no valid sequence stands for
// itself.
std::u32string DecodeUtf8(const std::string& AText);
