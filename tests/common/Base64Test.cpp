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
