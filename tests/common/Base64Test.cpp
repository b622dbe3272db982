#include "common/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "common/Variants.h"
#include "platform/SysExceptions.h"

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The encoding taken bit by bit: six bits a character, zero bits to fill the last,
// "=" to a multiple of four characters.
std::string ReferenceEncode(std::string_view ABytes) {
  const size_t Bits = ABytes.size() * 8;
  std::string Text;
  for (size_t Start = 0; Start < Bits; Start += 6) {
    size_t Value = 0;
    for (size_t Bit = Start; Bit < Start + 6; ++Bit)
      Value = Value << 1 | (Bit < Bits ? (static_cast<uint8_t>(ABytes[Bit / 8]) >> (7 - Bit % 8)) & 1 : 0);
    Text += Alphabet[Value];
  }
  while (Text.size() % 4 != 0) Text += '=';
  return Text;
}

// The decoder's rules one character at a time: blanks skipped anywhere, one or two
// "=" only at the end of a group (then the last group), no other character.
std::optional<std::string> ReferenceDecode(std::string_view AText) {
  std::string Bytes;
  uint32_t Group = 0;
  int Count = 0, Padding = 0;
  bool Ended = false;
  for (char C : AText) {
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n') continue;
    size_t Value = Alphabet.find(C);
    if (Ended) return std::nullopt;
    if (C == '=') {
      if (Count < 2) return std::nullopt;
      ++Padding;
      Value = 0;
    } else if (Value == std::string_view::npos || Padding > 0) {
      return std::nullopt;
    }
    Group = Group << 6 | static_cast<uint32_t>(Value);
    if (++Count < 4) continue;
    for (int I = 0; I < 3 - Padding; ++I) Bytes += static_cast<char>(Group >> (16 - 8 * I));
    Ended = Padding > 0;
    Group = 0;
    Count = 0;
  }
  if (Count != 0) return std::nullopt;
  return Bytes;
}

// The text in a heap block of exactly its size, so that the sanitizer build catches
// a read past its end.
std::optional<std::string> Decoded(std::string_view AText) {
  std::vector<char> Exact(AText.begin(), AText.end());
  std::string Out = "previous";
  if (!DecodeBase64(std::string_view(Exact.data(), Exact.size()), Out)) return std::nullopt;
  return Out;
}

std::string Encoded(std::string_view ABytes) {
  std::vector<char> Exact(ABytes.begin(), ABytes.end());
  return EncodeBase64(std::string_view(Exact.data(), Exact.size()));
}

// All 256 byte values first, then pseudo-random bytes.
std::string TestBytes(size_t ALength) {
  std::mt19937 Random(7);
  std::string Bytes(ALength, '\0');
  for (size_t I = 0; I < ALength; ++I) Bytes[I] = static_cast<char>(I < 256 ? I : Random());
  return Bytes;
}

TEST(Base64, DecodesPaddedTextAndSkipsWhitespace) {
  struct Case {
    const char* Text;
    std::string Bytes;
  };
  const Case Cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"QUJD\r\nREVG\r\n", "ABCDEF"},
      {" Q U J D R A = = ", "ABCD"},
      {"AP8A/w==", std::string("\0\xFF\0\xFF", 4)},
      {"+/+/", "\xFB\xFF\xBF"},
  };
  for (const Case& C : Cases) {
    std::string Out = "previous";
    EXPECT_TRUE(DecodeBase64(C.Text, Out)) << C.Text;
    EXPECT_EQ(Out, C.Bytes) << C.Text;
  }
}

TEST(Base64, RefusesMalformedText) {
  for (const char* Text : {"QUJ", "Q", "QUJD!", "Q===", "QQ==QQ==", "QQ=A", "=QQQ", "QQ==\nA", "QU\x80J"}) {
    std::string Out;
    EXPECT_FALSE(DecodeBase64(Text, Out)) << Text;
  }
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(EncodeBase64(""), "");
  EXPECT_EQ(EncodeBase64("A"), "QQ==");
  EXPECT_EQ(EncodeBase64("AB"), "QUI=");
  EXPECT_EQ(EncodeBase64(std::string("\0\xFF\0\xFF", 4)), "AP8A/w==");
}

TEST(Base64, EveryLengthAndWhitespacePositionRoundTrips) {
  // Lengths around the encoder's six-byte and the decoder's eight-character steps,
  // and a blank at every position of the text, which sends the decoder off its fast
  // path and back.
  std::string Bytes;
  for (int I = 0; I < 40; ++I) Bytes += static_cast<char>(I * 37 + 200);
  for (size_t Length = 0; Length <= Bytes.size(); ++Length) {
    std::string Part = Bytes.substr(0, Length);
    std::string Text = EncodeBase64(Part);
    ASSERT_EQ(Text.size(), (Length + 2) / 3 * 4) << Length;
    std::string Out;
    ASSERT_TRUE(DecodeBase64(Text, Out)) << Length;
    EXPECT_EQ(Out, Part) << Length;
    for (size_t At = 0; At <= Text.size(); ++At) {
      std::string Spaced = Text.substr(0, At) + " " + Text.substr(At);
      ASSERT_TRUE(DecodeBase64(Spaced, Out)) << Length << " at " << At;
      EXPECT_EQ(Out, Part) << Length << " at " << At;
    }
  }
}

TEST(Base64, AppendKeepsTheTextBefore) {
  std::string Text = "<FILE>";
  AppendBase64("ABCDEFG", Text);
  EXPECT_EQ(Text, "<FILE>QUJDREVGRw==");
  AppendBase64("", Text);
  EXPECT_EQ(Text, "<FILE>QUJDREVGRw==");
}

TEST(Base64, StrangerInsideALongRunIsRefused) {
  std::string Text = EncodeBase64(std::string(300, 'x'));
  for (size_t At : {0u, 5u, 7u, 8u, 200u, 399u}) {
    std::string Broken = Text;
    Broken[At] = '*';
    std::string Out;
    EXPECT_FALSE(DecodeBase64(Broken, Out)) << At;
  }
}

TEST(Base64, LargeChunksRoundTrip) {
  std::string Bytes;
  for (int I = 0; I < 100001; ++I) Bytes += static_cast<char>(I * 7 % 256);
  std::string Text = EncodeBase64(Bytes);
  std::string Out;
  ASSERT_TRUE(DecodeBase64(Text, Out));
  EXPECT_EQ(Out, Bytes);
  for (size_t At = 76; At < Text.size(); At += 77) Text.insert(At, "\n");  // line breaks as some writers put them
  ASSERT_TRUE(DecodeBase64(Text, Out));
  EXPECT_EQ(Out, Bytes);
}

TEST(Base64, EncodingAndDecodingAgreeWithTheBitwiseReference) {
  // Every length around the 24-byte / 32-character vector blocks and their tails, and
  // whole download chunks.
  std::vector<size_t> Lengths;
  for (size_t Length = 0; Length <= 200; ++Length) Lengths.push_back(Length);
  for (size_t Length : {100000u, 100001u, 100002u}) Lengths.push_back(Length);
  const std::string All = TestBytes(100002);
  for (size_t Length : Lengths) {
    std::string_view Bytes(All.data(), Length);
    std::string Text = Encoded(Bytes);
    ASSERT_EQ(Text, ReferenceEncode(Bytes)) << Length;
    std::optional<std::string> Out = Decoded(Text);
    ASSERT_TRUE(Out) << Length;
    ASSERT_EQ(*Out, Bytes) << Length;
  }
}

TEST(Base64, AnyCharacterInsertedOrReplacedAnywhereDecodesAsTheRulesSay) {
  // 100 characters ending in "=": three vector blocks and a tail. Every byte value,
  // at every position, is put in and put in place of the character there: blanks
  // are skipped, padding is refused except where the rules allow it, strangers are
  // refused, in a vector block or out of it.
  const std::string Text = EncodeBase64(TestBytes(74));
  ASSERT_EQ(Text.size(), 100u);
  ASSERT_EQ(Text.back(), '=');
  for (int Value = 0; Value < 256; ++Value) {
    const char C = static_cast<char>(Value);
    for (size_t At = 0; At <= Text.size(); ++At) {
      std::string Inserted = Text;
      Inserted.insert(At, 1, C);
      ASSERT_EQ(Decoded(Inserted), ReferenceDecode(Inserted)) << "byte " << Value << " inserted at " << At;
      if (At == Text.size()) continue;
      std::string Replaced = Text;
      Replaced[At] = C;
      ASSERT_EQ(Decoded(Replaced), ReferenceDecode(Replaced)) << "byte " << Value << " in place at " << At;
    }
  }
}

TEST(Base64, TheReferenceFollowsTheRules) {
  // The reference decoder of the tests above, on the cases that decide its answers.
  struct Case {
    const char* Text;
    std::optional<std::string> Bytes;
  };
  const Case Cases[] = {
      {" QU\tJ\rD\n", "ABC"}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QQ= =", "A"}, {"Q===", std::nullopt},
      {"QUI=QUJD", std::nullopt}, {"QQ=A", std::nullopt}, {"QUJ", std::nullopt}, {"QU-D", std::nullopt},
  };
  for (const Case& C : Cases) EXPECT_EQ(ReferenceDecode(C.Text), C.Bytes) << C.Text;
  EXPECT_EQ(ReferenceEncode("ABCD"), "QUJDRA==");
}

TEST(StrToBool, NumbersAndWordsInAnyCase) {
  struct Case {
    const char* Text;
    bool Value;
  };
  for (const Case& C : {Case{"0", false}, Case{"1", true}, Case{"-3", true}, Case{"TRUE", true}, Case{"false", false},
                        Case{"True", true}})
    EXPECT_EQ(StrToBool(C.Text), C.Value) << C.Text;
  for (const char* Text : {"", "maybe", "yes", "1x"}) EXPECT_THROW(StrToBool(Text), EConvertError) << Text;
}

}  // namespace
