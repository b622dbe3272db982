/*
 * Checks conversion between UTF-8 and named character sets in both directions, and the test for
 * well-formed UTF-8.
 */
#include "platform/Charset.h"

#include <gtest/gtest.h>

TEST(Charset, RussianTextTakesOneBytePerCharacterInCp1251) {
  std::string Text = "Обновление 1";
  std::string Converted = Utf8ToCharset(Text, "CP1251");
  // Ten Cyrillic letters, a space and a digit take 22 bytes in UTF-8 but 12 here, so the space
  // sits at index 10.
  ASSERT_EQ(Converted.size(), 12u);
  EXPECT_EQ(static_cast<unsigned char>(Converted[0]), 0xCEu);  // О
  EXPECT_EQ(Converted.substr(10), " 1");
}

TEST(Charset, CharactersTheSetCannotHoldBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCharset("a€b", "ISO-8859-1"), "a?b");
  // The literal is split because b is a hex digit and would otherwise become part of the \xFF
  // escape.
  EXPECT_EQ(Utf8ToCharset("a\xFF" "b", "CP1251"), "a?b");
}

TEST(Charset, Utf8IsKeptAsItIs) { EXPECT_EQ(Utf8ToCharset("Лог", "UTF-8"), "Лог"); }

TEST(Charset, Utf8Validity) {
  struct Case {
    const char* Name;
    std::string Text;
    bool Valid;
  };
  const Case Cases[] = {
      {"ascii", "abc", true},           {"cyrillic", "Сервер", true},       {"four bytes", "\xF0\x9F\x98\x80", true},
      {"cp1251", "\xD1\xE5\xF0", false}, {"overlong slash", "\xC0\xAF", false}, {"surrogate", "\xED\xA0\x80", false},
      {"cut short", "\xD0", false},     {"lone continuation", "\x80", false}, {"above U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const Case& C : Cases) EXPECT_EQ(IsValidUtf8(C.Text), C.Valid) << C.Name;
}

TEST(Charset, ConvertsToUtf8) {
  EXPECT_EQ(CharsetToUtf8("\xCE\xE1", "CP1251"), "Об");
  // The bytes 1E 04 form the unit 0x041E, the letter О; the lone 31 is half a unit and becomes a
  // question mark.
  EXPECT_EQ(CharsetToUtf8(std::string("\x1E\x04\x31", 3), "UTF-16LE"), "О?") << "an odd last byte";
  EXPECT_EQ(CharsetToUtf8("Лог", "UTF-8"), "Лог");
}
