#include "common/Base64.h"

#include <gtest/gtest.h>

#include "common/Variants.h"
#include "platform/SysExceptions.h"

namespace {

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

TEST(Base64, LargeChunksRoundTripThroughTheFastPath) {
  std::string Bytes;
  for (int I = 0; I < 100000; ++I) Bytes += static_cast<char>(I * 7 % 256);
  const char* Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Text;
  for (size_t I = 0; I < Bytes.size(); I += 3) {
    uint32_t Group = static_cast<uint8_t>(Bytes[I]) << 16;
    if (I + 1 < Bytes.size()) Group |= static_cast<uint8_t>(Bytes[I + 1]) << 8;
    if (I + 2 < Bytes.size()) Group |= static_cast<uint8_t>(Bytes[I + 2]);
    Text += Alphabet[Group >> 18];
    Text += Alphabet[(Group >> 12) & 63];
    Text += I + 1 < Bytes.size() ? Alphabet[(Group >> 6) & 63] : '=';
    Text += I + 2 < Bytes.size() ? Alphabet[Group & 63] : '=';
    if (I % 57 == 54) Text += "\n";  // line breaks as some writers put them
  }
  std::string Out;
  ASSERT_TRUE(DecodeBase64(Text, Out));
  EXPECT_EQ(Out, Bytes);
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
