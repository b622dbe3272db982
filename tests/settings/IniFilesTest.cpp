/*
 * Checks the ini reader from the bottom up: bytes are decoded to UTF-8, the text is split into
 * lines, and the lines become sections with named values. Parsing tests hand text to SetText,
 * while the file tests go through the TMemIniFile constructor and LoadTextFile. Those two differ
 * on a missing file, which is an empty ini for the constructor and an error for LoadTextFile.
 */
#include "settings/IniFiles.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <vector>

#include "RegistryFixture.h"
#include "TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

TEST(IniFiles, DecodingFollowsTheByteOrderMark) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::string Text;
  };
  // The mark stands in a literal of its own because a hex escape would take the following A as one
  // more digit. The CP1251 bytes have no mark and are not valid UTF-8: D1 needs a continuation
  // byte after it, and E5 is none.
  const Case Cases[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF" "A=Сервер", "A=Сервер"},
      {"UTF-16LE", std::string("\xFF\xFE" "A\0=\0\x21\x04", 8), "A=С"},
      {"UTF-16BE", std::string("\xFE\xFF\0A\0=\x04\x21", 8), "A=С"},
      {"UTF-8 without BOM", "A=Сервер", "A=Сервер"},
      {"CP1251", "A=\xD1\xE5\xF0\xE2\xE5\xF0", "A=Сервер"},
      {"ASCII", "A=1", "A=1"},
      {"empty", "", ""},
  };
  for (const Case& C : Cases) EXPECT_EQ(DecodeTextBytes(C.Bytes), C.Text) << C.Name;
}

TEST(IniFiles, TextSplitsAtEveryKindOfLineEnd) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  // An empty line in the middle is kept, but the line end that closes the text starts no further
  // line.
  EXPECT_EQ(SplitTextLines("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitTextLines(""), Lines{});
}

TEST(IniFiles, ReadingSkipsWhatIsNoSetting) {
  TMemIniFile Ini;
  Ini.SetText(
      "Before=ignored\n"
      "; comment\n"
      "  [ Server ]  \n"
      "\n"
      "  Host  =  srv 1  \n"
      ";Port=1\n"
      "garbage line\n"
      "host=second\n"
      "Empty=\n"
      "[HTTP]\n"
      "URL=http://a/?x=1\n"
      "[server]\n"
      "Port=2\n");
  EXPECT_EQ(Ini.ReadSections(), (Lines{"Server", "HTTP"}));
  // The later [server] block is merged into Server. Duplicates and the line without an equals sign
  // stay in this raw view; ReadSection leaves the latter out.
  EXPECT_EQ(Ini.ReadSectionValues("SERVER"),
            (Lines{"Host=srv 1", "garbage line", "host=second", "Empty=", "Port=2"}));
  EXPECT_EQ(Ini.ReadSection("server"), (Lines{"Host", "host", "Empty", "Port"}));
  EXPECT_EQ(Ini.ReadString("SERVER", "HOST", "?"), "srv 1");
  // A value that is present but empty is returned as it is; the default is for missing names.
  EXPECT_EQ(Ini.ReadString("Server", "Empty", "?"), "");
  EXPECT_EQ(Ini.ReadString("Server", "garbage line", "?"), "?");
  EXPECT_EQ(Ini.ReadString("Server", "Before", "?"), "?");
  EXPECT_EQ(Ini.ReadString("http", "url", "?"), "http://a/?x=1");
  EXPECT_EQ(Ini.ReadString("None", "url", "?"), "?");
  EXPECT_TRUE(Ini.ValueExists("server", "PORT"));
  EXPECT_FALSE(Ini.ValueExists("server", "Port1"));
  EXPECT_FALSE(Ini.SectionExists("None"));
}

TEST(IniFiles, AFileWithoutSectionsHasNoValues) {
  TMemIniFile Ini;
  Ini.SetText("ServerMode=HTTP\nHost=a\n");
  EXPECT_TRUE(Ini.ReadSections().empty());
}

TEST(IniFiles, WriteStringReplacesOrAdds) {
  TMemIniFile Ini;
  Ini.SetText("[A]\nx=1\nX=2\n");
  Ini.WriteString("a", "X", "3");
  Ini.WriteString("A", "y", "4");
  Ini.WriteString("B", "z", "5");
  // WriteString changes the first match only and keeps its spelling: x=1 becomes x=3, and X=2
  // stays.
  EXPECT_EQ(Ini.ReadSectionValues("A"), (Lines{"x=3", "X=2", "y=4"}));
  EXPECT_EQ(Ini.ReadSections(), (Lines{"A", "B"}));
  EXPECT_EQ(Ini.ReadString("b", "Z", ""), "5");
}

TEST(IniFiles, AFileIsReadDecodedAndAMissingOneIsEmpty) {
  TTempDir Dir;
  WriteFile(Dir / "utf16.ini", std::string("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0\x21\x04", 18));
  TMemIniFile Ini(Dir / "utf16.ini");
  EXPECT_EQ(Ini.FileName(), Dir / "utf16.ini");
  EXPECT_EQ(Ini.ReadString("S", "K", "?"), "С");
  EXPECT_TRUE(TMemIniFile(Dir / "missing.ini").ReadSections().empty());
  EXPECT_EQ(ErrorOf([&] { LoadTextFile(Dir / "missing.ini"); }).rfind("EFOpenError: Cannot open file", 0), 0u);
}

TEST(IniFiles, ASettingsFileIsARegularFileOfAtMost16MiB) {
  TTempDir Dir;
  std::filesystem::create_directory(Dir / "folder");
  WriteFile(Dir / "limit.ini", "[S]\nK=1\n");
  // Growing the file fills it with zero bytes. The limit is inclusive: exactly MaxTextFileSize is
  // read, one byte more is refused.
  std::filesystem::resize_file(Dir / "limit.ini", MaxTextFileSize);
  WriteFile(Dir / "large.ini", "[S]\nK=1\n");
  std::filesystem::resize_file(Dir / "large.ini", MaxTextFileSize + 1);
  const std::string NoFile = "не является обычным файлом (папка, канал или устройство)";
  struct Case {
    std::string Path;
    std::string Error;  // "" when the file is read
  };
  std::vector<Case> Cases = {
      {Dir / "limit.ini", ""},
      {Dir / "large.ini",
       "EFOpenError: Файл параметров \"" + Dir / "large.ini" + "\" больше 16 МБ"},
      {Dir / "folder", "EFOpenError: Файл параметров \"" + Dir / "folder" + "\" " + NoFile},
  };
#ifndef _WIN32
  // A pipe and a device, which a POSIX system names with paths.
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  // Reading a pipe without a writer would wait and /dev/zero has no end, so the kind of file has
  // to be checked before its content is read.
  Cases.push_back({Dir / "fifo", "EFOpenError: Файл параметров \"" + Dir / "fifo" + "\" " + NoFile});
  Cases.push_back({"/dev/zero", "EFOpenError: Файл параметров \"/dev/zero\" " + NoFile});
#endif
  for (const Case& C : Cases) {
    EXPECT_EQ(ErrorOf([&] { LoadTextFile(C.Path); }), C.Error.empty() ? "no error" : C.Error);
    EXPECT_EQ(ErrorOf([&] { TMemIniFile Ini(C.Path); }), C.Error.empty() ? "no error" : C.Error);
  }
  EXPECT_EQ(TMemIniFile(Dir / "limit.ini").ReadString("S", "K", "?"), "1");
}

}  // namespace
