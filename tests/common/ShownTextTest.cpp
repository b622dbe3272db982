/*
 * Checks two ways of making a text fit to show: EscapeControlChars writes control characters as
 * visible escapes, and OneLine folds line breaks into blanks. Both tests run through a table and
 * print the expected text when a case fails.
 */
#include "common/ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, ControlCharactersAreEscapedAndTheRestStays) {
  struct Case {
    std::string Text;
    std::string Shown;
  };
  // The length 12 is given because a plain literal would end at its NUL; 0x1f is escaped while
  // 0x20 and ~ stay.
  const Case Cases[] = {
      {"Core.bpl", "Core.bpl"},
      {"a\r\n01.01.2026 10:00:00 Updater finished", "a\\r\\n01.01.2026 10:00:00 Updater finished"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0tab\tdel\x7f", 12), "nul\\x00tab\\tdel\\x7f"},
      {"\\\\srv\\share\\Файл.bpl", "\\\\srv\\share\\Файл.bpl"},  // backslashes and letters stay
      {"\x1f \x20~", "\\x1f  ~"},
  };
  for (const Case& C : Cases) EXPECT_EQ(EscapeControlChars(C.Text), C.Shown) << C.Shown;
}

TEST(ShownText, EachRunOfLineBreaksBecomesOneBlank) {
  struct Case {
    std::string Text;
    std::string Line;
  };
  const Case Cases[] = {
      {"Нет соединения.\r\rПопробовать?", "Нет соединения. Попробовать?"},
      {"a\r\nb\n\nc", "a b c"},
      {"\r\nначало", "начало"},
      {"конец. \r\n", "конец. "},
      {"одна строка", "одна строка"},
  };
  for (const Case& C : Cases) EXPECT_EQ(OneLine(C.Text), C.Line) << C.Line;
}

}  // namespace
