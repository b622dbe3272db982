#include "platform/Charset.h"

#include <gtest/gtest.h>

TEST(Charset, RussianTextTakesOneBytePerCharacterInCp1251) {
  std::string Text = "Обновление 1";
  std::string Converted = Utf8ToCharset(Text, "CP1251");
  ASSERT_EQ(Converted.size(), 12u);
  EXPECT_EQ(static_cast<unsigned char>(Converted[0]), 0xCEu);  // О
  EXPECT_EQ(Converted.substr(10), " 1");
}

TEST(Charset, CharactersTheSetCannotHoldBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCharset("a€b", "ISO-8859-1"), "a?b");
  EXPECT_EQ(Utf8ToCharset("a\xFF" "b", "CP1251"), "a?b");
}

TEST(Charset, Utf8IsKeptAsItIs) { EXPECT_EQ(Utf8ToCharset("Лог", "UTF-8"), "Лог"); }
