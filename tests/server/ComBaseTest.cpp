/*
 * Checks text and GUID conversions against fixed tables: broken text still converts, with U+FFFD
 * for what cannot be read, while a malformed identifier is refused.
 */
#include "server/ComBase.h"

#include <gtest/gtest.h>

namespace {

TEST(ComBase, WideTextRoundTripsAndBrokenTextBecomesReplacementCharacters) {
  struct Case {
    std::string Utf8;
    std::u16string Utf16;
    // Differs from Utf8 for broken input, since a lone 0xFF returns as the three bytes of U+FFFD.
    std::string Back;  // UTF-8 again
  };
  const Case Cases[] = {
      {"Класс 😀", u"Класс \U0001F600", "Класс 😀"},
      {"a\xff" "b", u"a\uFFFDb", "a\xEF\xBF\xBD" "b"},          // a byte that is no UTF-8
      {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Utf8ToUtf16(C.Utf8), C.Utf16) << C.Utf8;
    EXPECT_EQ(Utf16ToUtf8(C.Utf16), C.Back) << C.Utf8;
  }
  // 0xD800 has no low half after it and 0xDC00 no high half before it, so each becomes one U+FFFD.
  const char16_t Unpaired[] = {u'x', 0xD800, u'y', 0xDC00, 0};
  EXPECT_EQ(WideToUtf8(Unpaired), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(nullptr), "");
}

TEST(ComBase, IdentifiersReadAndWriteInTheRegistryForm) {
  TGUID Read;
  ASSERT_TRUE(TryStringToGUID("{dd4edefa-9dff-4a53-993d-81df64c1eba9}", Read));
  EXPECT_EQ(GUIDToString(Read), "{DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}");
  // One wrong character is enough: X is no hexadecimal digit, + no hyphen.
  for (const char* Bad : {"", "DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9", "{DD4EDEFA-9DFF-4A53-993D-81DF64C1EBAX}",
                          "{DD4EDEFA-9DFF-4A53+993D-81DF64C1EBA9}"})
    EXPECT_FALSE(TryStringToGUID(Bad, Read)) << Bad;
}

}  // namespace
