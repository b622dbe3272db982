/*
 * Checks that TFileMask compares a whole name, character by character, with a mask of wildcards
 * and sets, and that DecodeUtf8 turns bytes into code points. A mask that cannot be read raises in
 * the constructor, before any name is compared.
 */
#include "update/FileMasks.h"

#include <gtest/gtest.h>

#include "platform/SysExceptions.h"

namespace {

TEST(FileMask, MatchesNamesByWildcardsSetsAndAsciiCase) {
  struct Case {
    const char* Mask;
    const char* Name;
    bool Matches;
  };
  const Case Cases[] = {
      {"*.*", "README", true},  // every name, also without a dot
      {"*.*", "a.b.c", true},
      {"*", "anything.at.all", true},
      {"*.BPL", "core.bpl", true},
      {"*.BPL", "core.bpl.~new", false},
      {"*.BPL", "core.bp", false},
      {"UPDATER.EXE", "updater.exe", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "aбc", true},  // "?" is one character, not one byte
      {"*x*y", "axxbxy", true},
      {"*x*y", "axxbx", false},
      {"[a-c]*.frx", "B1.frx", true},
      {"[a-c]*.frx", "d1.frx", false},
      {"[!a-c]*", "d", true},
      {"[!a-c]*", "A", false},
      {"[xyz]", "Y", true},
      {"Отчёт.frx", "Отчёт.FRX", true},  // ASCII letters fold
      {"Отчёт.frx", "ОТЧЁТ.frx", false},  // Cyrillic ones do not
      {"*.frx", "", false},
  };
  for (const Case& C : Cases) EXPECT_EQ(TFileMask(C.Mask).Matches(C.Name), C.Matches) << C.Mask << " ~ " << C.Name;
}

TEST(FileMask, UnreadableSetsAreInvalidMasks) {
  // In turn: a range without a start, a set never closed, and two sets with nothing in them.
  for (const char* Mask : {"[-a]", "[abc", "[]", "x[!]"}) EXPECT_THROW(TFileMask{Mask}, EMaskException) << Mask;
  try {
    TFileMask Mask("[-a]");
  } catch (const EMaskException& E) {
    // The position counts from one, so 2 is the dash.
    EXPECT_EQ(E.Message(), "'[-a]' is an invalid mask at (2)");
  }
}

TEST(FileMask, DecodesUtf8AndKeepsStrayBytes) {
  EXPECT_EQ(DecodeUtf8("aб"), (std::u32string{U'a', U'б'}));
  // The literal is split because the compiler would take the letter a as one more hex digit of the
  // escape.
  EXPECT_EQ(DecodeUtf8("\xFF" "a"), (std::u32string{char32_t(0xFF), U'a'}));
  EXPECT_EQ(DecodeUtf8("\xD0"), (std::u32string{char32_t(0xD0)}));  // a sequence cut short
}

}  // namespace
