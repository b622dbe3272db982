/*
 * Checks the updater-reg commands and the code beneath them: the .reg parser and formatter, the
 * registry store and the conversion of value arguments. Reg runs a command and returns its exit
 * code and output, in this process on Windows and through a shell elsewhere. Tests fill the store
 * directly or through a command, run an import, export, set or delete, then read the store back,
 * so both sides must see the same registry. RichTree, Key and the UTF-16 helpers supply the trees
 * and bytes to compare, while the format tests call parser and formatter without the store.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "RegCommands.h"
#include "RegFile.h"
#include "RegFileParser.h"
#include "RegTool.h"
#include "Utf16.h"
#include "platform/Charset.h"
#include "platform/Registry.h"
#include "platform/SysExceptions.h"
#include "TestSupport.h"

namespace {
#ifdef _WIN32
// Runs updater-reg's commands in this process, whose registry is the test's own
// (a child process would see the real one); AOutput receives both streams.
int Reg(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr) {
  std::ostringstream Out;
  // Passing the same stream twice keeps messages and errors in the order they were written, as the
  // shell's 2>&1 does in the other build.
  int Code = RunUpdaterReg(AArgs, Out, Out);
  if (AOutput) *AOutput += Out.str();
  return Code;
}
#else
// Single quotes stop the shell from expanding anything, such as the percent signs and backslashes
// in key names. A quote inside the text closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'. Empty text becomes '', so it still arrives as an argument, which
// the set command needs to name a key's default value.
std::string ShellQuote(const std::string& AText) {
  std::string Out = "'";
  for (char C : AText) Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Out + "'";
}

// Runs updater-reg; AOutput receives standard output and standard error.
int Reg(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr) {
  std::string Command = UPDATER_REG_EXE;
  for (const std::string& Arg : AArgs) Command += " " + ShellQuote(Arg);
  return RunCommand(Command + " 2>&1", AOutput);
}
#endif

// Builds a file as regedit saves it: the mark FF FE, then the text in little-endian UTF-16. The
// result is a std::string used as a byte container, so it holds zero bytes and must be handled by
// length.
std::string Utf16File(const std::string& AText) {
  std::vector<uint8_t> Utf16 = Utf8ToUtf16Le(AText);
  return "\xFF\xFE" + std::string(Utf16.begin(), Utf16.end());
}

// Gives the raw data of a multi-string value, without a mark and without adding a terminator.
// Callers pass a std::string with an explicit length, because a plain literal would end at its
// first zero.
std::vector<uint8_t> Utf16Bytes(const std::string& AText) {
  return Utf8ToUtf16Le(AText);
}

// AName is the name of this node alone, not a path. Trees written or formatted under a path given
// separately leave it empty at the root.
TRegTree Key(const std::string& AName, std::vector<std::pair<std::string, TRegValue>> AValues,
             std::vector<TRegTree> ASubKeys = {}) {
  return TRegTree{AName, std::move(AValues), std::move(ASubKeys)};
}

// Every type, and the texts that need escapes, UTF-16 or hex lines to survive.
TRegTree RichTree() {
  std::vector<uint8_t> Long;
  // The cast keeps the low eight bits, so I = 37 gives 259 and is stored as 3. As 7 is odd, the
  // 200 bytes all differ, and a lost or swapped byte shows up. The length forces the hex text onto
  // several lines.
  for (int I = 0; I < 200; ++I) Long.push_back(static_cast<uint8_t>(I * 7));
  // Strings with inner zeros carry their byte count, or they would be cut short: "один" takes 8
  // bytes in UTF-8, so with "two" and three zeros the count is 14. The empty values are listed for
  // several types because no data at all must survive as well, without turning into another type.
  return Key(
      "",
      {{"", TRegValue::String("C:\\Program Files\\\"Orvel\"")},
       {"Bin", TRegValue::Bytes(Long)},
       {"BinEmpty", TRegValue::Bytes({})},
       {"Dword", TRegValue::Dword(0)},
       {"Empty", TRegValue::String("")},
       {"Expand", TRegValue::ExpandString("%HOME%\\Привет😀")},
       {"ExpandEmpty", TRegValue::ExpandString("")},
       {"Max", TRegValue::Dword(0xFFFFFFFFu)},
       {"Multi", TRegValue::String("line1\r\nline2\n")},
       {"Nul", TRegValue::String(std::string("a\0b\0", 4))},
       {"Text", TRegValue::String("Текст = [x]; ;")},
       {"we\"ird\\name=]", TRegValue::Dword(10)},
       {"MultiSz", TRegValue::Other(7, Utf16Bytes(std::string("один\0two\0\0", 14)))},
       {"MultiSzEmpty", TRegValue::Other(7, Utf16Bytes(std::string("\0", 1)))},
       {"Qword", TRegValue::Other(11, {1, 2, 3, 4, 5, 6, 7, 0x80})},
       {"None", TRegValue::Other(0, {})},
       {"NoneBytes", TRegValue::Other(0, {0xFF, 0})},
       {"BigEndian", TRegValue::Other(5, {0, 0, 0, 1})},
       {"LongMulti", TRegValue::Other(7, Utf16Bytes(std::string(300, 'x') + std::string("\0\0", 2)))}},
      {Key("Empty Key", {}),
       Key("Sub", {{"s", TRegValue::String("x")}}, {Key("Deeper", {{"d", TRegValue::Dword(1)}})}),
       Key("Ключ", {{"k", TRegValue::ExpandString("v")}})});
}

// Googletest builds a new fixture for each TEST_F, so the folder and the registry do not carry
// over between tests. Within one test all steps and table rows share them, and some tables rely on
// what earlier rows did.
class UpdaterRegTest : public ::testing::Test {
 protected:
  TTempDir FDir;
  TRegistrySpace FRegistry;
};
}  // namespace

TEST_F(UpdaterRegTest, ExportThenImportIntoAnEmptyKeyGivesTheSameTree) {
  struct Case {
    TRegHive Hive;
    const char* Key;
  };
  // The two spellings cover the short and the long hive name, a path in another letter case and a
  // trailing backslash. All of them must reach the key that the store knows as Software\Orvel.
  const Case Cases[] = {{TRegHive::CurrentUser, "HKCU\\software\\orvel"},
                        {TRegHive::LocalMachine, "HKEY_LOCAL_MACHINE\\Software\\Orvel\\"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Key);
    std::string File = FDir / "export.reg";
    TRegistryStore Store(C.Hive);
    Store.WriteTree("Software\\Orvel", RichTree());
    // The expectation is read back from the store instead of taken from RichTree, so the order in
    // which the store lists values and keys cannot make the comparison fail.
    TRegTree Expected = *Store.ReadTree("Software\\Orvel");
    ASSERT_EQ(Reg({"export", C.Key, File}), 0);
    // The mark FF FE and then "Wi" in two-byte units show that the file is UTF-16. The length 6 is
    // needed because the expected text contains zeros.
    EXPECT_EQ(ReadFile(File).substr(0, 6), std::string("\xFF\xFEW\0i\0", 6));
    // Removing the parent too means that the import has to create the whole path again, and that
    // nothing left from WriteTree can make the next comparison succeed.
    ASSERT_TRUE(Store.DeleteKey("Software"));
    std::string Output;
    ASSERT_EQ(Reg({"import", File}, &Output), 0) << Output;
    EXPECT_EQ(*Store.ReadTree("Software\\Orvel"), Expected);
    // Exporting the copy gives the same file again.
    std::string Again;
    // Without a file name, export writes the file's bytes to the output. Errors arrive in the same
    // string, so the comparison also requires that nothing else is printed.
    ASSERT_EQ(Reg({"export", C.Key}, &Again), 0);
    EXPECT_EQ(Again, ReadFile(File));
  }
}

TEST_F(UpdaterRegTest, TheStoreKeepsEveryTypeAndTheTypedReadsKeepTheirErrors) {
  TRegistryStore Store(TRegHive::CurrentUser);
  Store.WriteTree("T", RichTree());
  auto Key = Store.OpenKey("T", false, true);
  // Values are looked up by name, so the unsorted order of RichTree does not matter here.
  // ReadValue has to return type and data unchanged, even for types without a reader of their own.
  for (const auto& [Name, Value] : RichTree().Values) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(Key->ReadValue(Name), Value);
    EXPECT_EQ(Key->GetDataType(Name), Value.Type);
  }
  // Types 7, 11 and 0 belong to none of the three typed readers. Each reader must throw instead of
  // reinterpreting the bytes, even for None, which has no data.
  for (const char* Name : {"MultiSz", "Qword", "None"}) {
    EXPECT_THROW(Key->ReadInteger(Name), ERegistryException) << Name;
    EXPECT_THROW(Key->ReadString(Name), ERegistryException) << Name;
    EXPECT_THROW(Key->ReadBinaryData(Name), ERegistryException) << Name;
  }
  // Type 4 has its own form, TRegValue::Dword, and Other refuses it even with four proper bytes.
  // One value therefore cannot exist in two forms that compare as different.
  EXPECT_THROW(TRegValue::Other(4, {1, 0, 0, 0}), ERegistryException);
}

TEST_F(UpdaterRegTest, ExportWritesTheRegeditFormat) {
  TRegTree Tree = Key("",
                      {{"", TRegValue::String("a\"b\\c")},
                       {"n", TRegValue::Dword(10)},
                       {"e", TRegValue::ExpandString("%A%")},
                       {"b", TRegValue::Bytes({0x00, 0xAB})},
                       {"m", TRegValue::String("x\ny")},
                       {"s", TRegValue::Other(7, {0x41, 0, 0, 0, 0, 0})},
                       {"q", TRegValue::Other(11, {1, 0, 0, 0, 0, 0, 0, 0})},
                       {"z", TRegValue::Other(0, {})}},
                      {Key("Sub", {})});
  // Plain text is quoted, with quotes and backslashes escaped, but "x\ny" holds a line break and
  // goes out as hex(1) instead. Text in hex form is UTF-16 with a closing zero unit, so %A% gives
  // 25,00,41,00,25,00,00,00. Numbers have eight lower-case digits: 10 is 0000000a. A blank line
  // ends each key, the last one included.
  const std::string Text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Orvel]\r\n"
      "@=\"a\\\"b\\\\c\"\r\n"
      "\"n\"=dword:0000000a\r\n"
      "\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      "\"b\"=hex:00,ab\r\n"
      "\"m\"=hex(1):78,00,0a,00,79,00,00,00\r\n"
      "\"s\"=hex(7):41,00,00,00,00,00\r\n"
      "\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      "\"z\"=hex(0):\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Orvel\\Sub]\r\n"
      "\r\n";
  EXPECT_EQ(FormatRegText(TRegHive::CurrentUser, "Software\\Orvel", Tree), Text);
  // FormatRegFile must add nothing but the encoding and its mark to what FormatRegText returns.
  EXPECT_EQ(FormatRegFile(TRegHive::CurrentUser, "Software\\Orvel", Tree), Utf16File(Text));
  // Forty bytes need 119 characters after the 8 of "b"=hex:, which makes 127 and forces a break.
  // The eight characters compared are the last byte with its comma, the backslash, the line break
  // and two spaces of indent.
  std::string Wrapped = FormatRegValue("b", TRegValue::Bytes(std::vector<uint8_t>(40, 0x11)));
  EXPECT_EQ(Wrapped.substr(Wrapped.find('\\') - 3, 8), "11,\\\r\n  ");
  // End - Start is the length of a line without its break, and adding 2 steps over the CR and LF
  // to the next one.
  for (size_t Start = 0, End; (End = Wrapped.find("\r\n", Start)) != std::string::npos;
       Start = End + 2)
    EXPECT_LE(End - Start, 80u);
}

TEST_F(UpdaterRegTest, ReadsEveryTypeFromEachKindOfFile) {
  // These lines mean the same in all the encodings below. The C++ escapes come off first: the file
  // holds four backslashes before srv, which the parser must halve to two. Likewise "Lines" holds
  // a backslash and an n, which has to become a real line feed.
  const std::string Body =
      "[HKEY_CURRENT_USER\\Software\\Orvel]\r\n"
      "\"Share\"=\"\\\\\\\\srv\\\\Общая папка\"\r\n"
      "\"Lines\"=\"a\\nb\\r\\nc\"\r\n"
      "\"D\"=dword:0000000a\r\n"
      "\"B\"=hex:01,02\r\n"
      "\"Q\"=hex(b):ff,00,00,00,00,00,00,01\r\n"
      "\"N\"=hex(0):\r\n";
  // In version 5 files the bytes of hex(2) and hex(7) are UTF-16, whatever the encoding of the
  // file itself. 1f,04 is the letter П, and the second value continues on an indented line.
  const std::string Utf16Values =
      "\"Path\"=hex(2):25,00,41,00,25,00,1f,04,00,00\r\n"
      "\"Multi\"=hex(7):61,00,00,00,1f,04,\\\r\n"
      "  00,00,00,00\r\n";
  // A REGEDIT4 file keeps such bytes in the locale's charset, so the hex for П is made at run
  // time: d0,9f under UTF-8, cf under windows-1251.
  const std::string AnsiCyrillic = Utf8ToCharset("П", LocaleCharset());
  std::string AnsiHex;
  // The loop variable is unsigned because a negative char would be widened and printed with
  // leading ff digits, overflowing the four bytes of Pair.
  for (unsigned char C : AnsiCyrillic) {
    char Pair[4];
    std::snprintf(Pair, sizeof Pair, "%02x,", C);
    AnsiHex += Pair;
  }
  const std::string AnsiValues = "\"Path\"=hex(2):25,41,25," + AnsiHex + "00\r\n" +
                                 "\"Multi\"=hex(7):61,00," + AnsiHex + "00,00\r\n";
  struct Case {
    const char* Name;
    std::string File;
  };
  const std::string Header = "Windows Registry Editor Version 5.00\r\n\r\n";
  // The first three differ in encoding and mark but share a header and UTF-16 hex data. The last
  // has the older header, a body in the locale's charset and hex data to match. AnsiValues is
  // plain ASCII and needs no conversion.
  const Case Cases[] = {
      {"UTF-16LE", Utf16File(Header + "; regedit's export\r\n" + Body + Utf16Values)},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + Header + Body + Utf16Values},
      {"UTF-8", Header + Body + Utf16Values},
      {"REGEDIT4", Utf8ToCharset("REGEDIT4\r\n\r\n" + Body, LocaleCharset()) + AnsiValues},
  };
  const std::vector<std::pair<std::string, TRegValue>> Expected = {
      {"Share", TRegValue::String("\\\\srv\\Общая папка")},
      {"Lines", TRegValue::String("a\nb\r\nc")},
      {"D", TRegValue::Dword(10)},
      {"B", TRegValue::Bytes({1, 2})},
      {"Q", TRegValue::Other(11, {0xFF, 0, 0, 0, 0, 0, 0, 1})},
      {"N", TRegValue::Other(0, {})},
      {"Path", TRegValue::ExpandString("%A%П")},
      {"Multi", TRegValue::Other(7, Utf16Bytes(std::string("a\0П\0\0", 6)))},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<TRegFileSection> Sections = ParseRegFile(C.File);
    ASSERT_EQ(Sections.size(), 1u);
    EXPECT_EQ(Sections[0].Path, "Software\\Orvel");
    ASSERT_EQ(Sections[0].Values.size(), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
      // Comparing by index also requires the parser to keep the values in file order.
      EXPECT_EQ(Sections[0].Values[I].Name, Expected[I].first);
      EXPECT_EQ(Sections[0].Values[I].Value, Expected[I].second) << Expected[I].first;
    }
  }
}

TEST_F(UpdaterRegTest, ImportsWhatWinesRegeditExported) {
  // Exported by "wine regedit /E" from a key with a value of each type.
  std::string Output;
  ASSERT_EQ(Reg({"import", std::string(REG_TEST_DATA) + "/wine-regedit-export.reg"}, &Output), 0)
      << Output;
  std::vector<uint8_t> Binary;
  // Seventy-nine bytes, 0x00 to 0x4E.
  for (uint8_t I = 0; I < 0x4F; ++I) Binary.push_back(I);
  TRegTree Expected = Key(
      "Regedit",
      {{"", TRegValue::String("\\\\srv\\Общая папка")},
       {"Binary", TRegValue::Bytes(Binary)},
       {"BinaryEmpty", TRegValue::Bytes({})},
       {"Dword", TRegValue::Dword(0xFFFFFFFEu)},
       {"Empty", TRegValue::String("")},
       {"Expand", TRegValue::ExpandString("%APPDATA%\\П")},
       {"ExpandEmpty", TRegValue::ExpandString("")},
       {"Lines", TRegValue::String("a\r\nb")},
       {"Multi", TRegValue::Other(7, Utf16Bytes(std::string("a\0Привет\0\0", 16)))},
       {"None", TRegValue::Other(0, {1, 2})},
       {"Quote", TRegValue::String("a\"b\\c")},
       {"Qword", TRegValue::Other(11, {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88})}},
      {Key("Ключ", {{"Текст", TRegValue::String("Значение")}})});
  // The path is in lower case, so the lookup also has to ignore case.
  std::optional<TRegTree> Tree = TRegistryStore(TRegHive::CurrentUser).ReadTree("software\\orvel\\regedit");
  ASSERT_TRUE(Tree);
  ASSERT_EQ(Tree->Values.size(), Expected.Values.size());
  // Going through the values one by one names the one that differs. The comparison of whole trees
  // afterwards brings in the subkey.
  for (size_t I = 0; I < Expected.Values.size(); ++I) {
    EXPECT_EQ(Tree->Values[I].first, Expected.Values[I].first);
    EXPECT_EQ(Tree->Values[I].second, Expected.Values[I].second) << Expected.Values[I].first;
  }
  EXPECT_EQ(*Tree, Expected);
}

TEST_F(UpdaterRegTest, ReadsRegeditsUtf16FilesWithContinuedLines) {
  // The value D is written as hex(4), four little-endian bytes, and must come out equal to an
  // ordinary dword of 10. "Gone"=- and the minus before the last key ask for deletions.
  std::string Text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "; a comment\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvel]\r\n"
      "\"Path\"=hex(2):25,00,41,00,\\\r\n"
      "  25,00,00,00\r\n"
      "\"D\"=hex(4):0a,00,00,00\r\n"
      "\"Gone\"=-\r\n"
      "\r\n"
      "[-HKEY_CURRENT_USER\\Old]\r\n";
  std::vector<uint8_t> Utf16 = Utf8ToUtf16Le(Text);
  std::string File = "\xFF\xFE" + std::string(Utf16.begin(), Utf16.end());
  std::vector<TRegFileSection> Sections = ParseRegFile(File);
  ASSERT_EQ(Sections.size(), 2u);
  EXPECT_EQ(Sections[0].Hive, TRegHive::LocalMachine);
  EXPECT_EQ(Sections[0].Path, "SOFTWARE\\Orvel");
  ASSERT_EQ(Sections[0].Values.size(), 3u);
  EXPECT_EQ(Sections[0].Values[0].Value, TRegValue::ExpandString("%A%"));
  EXPECT_EQ(Sections[0].Values[1].Value, TRegValue::Dword(10));
  // A deletion is a named entry without a value, which differs from an entry with empty data.
  EXPECT_FALSE(Sections[0].Values[2].Value.has_value());
  EXPECT_EQ(Sections[0].Values[2].Line, 8);
  EXPECT_TRUE(Sections[1].Delete);
  EXPECT_EQ(Sections[1].Path, "Old");
}

TEST_F(UpdaterRegTest, ImportDeletesWhatTheFileDeletes) {
  TRegistryStore Store(TRegHive::CurrentUser);
  Store.WriteTree("Doomed", RichTree());
  Store.OpenKey("Kept", true, false)->WriteInteger("a", 1);
  Store.OpenKey("Kept", true, false)->WriteInteger("b", 2);
  // The file differs from the store in letter case, doomed for Doomed and A for a, and still has
  // to match. It also deletes a value that does not exist, which must not fail the import. Its
  // lines end in LF alone.
  WriteFile(FDir / "f.reg",
            "Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\doomed]\n\n"
            "[HKEY_CURRENT_USER\\Kept]\n\"A\"=-\n\"missing\"=-\n");
  std::string Output;
  ASSERT_EQ(Reg({"import", FDir / "f.reg"}, &Output), 0) << Output;
  EXPECT_FALSE(Store.KeyExists("Doomed"));
  EXPECT_EQ(Store.OpenKey("Kept", false, true)->GetValueNames(), std::vector<std::string>{"b"});
}

TEST_F(UpdaterRegTest, AMalformedFileIsRefusedWithItsLineAndChangesNothing) {
  const std::string Valid =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Keep]\r\n"
      "\"keep\"=dword:00000002\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\New]\r\n"
      "\"x\"=\"y\"\r\n"
      "[HKEY_LOCAL_MACHINE\\New]\r\n"
      "\"x\"=\"y\"\r\n";
  struct Case {
    std::string Text;
    int Line;
  };
  const Case Cases[] = {
      {"REGEDIT5\r\n\r\n[HKEY_CURRENT_USER\\New]\r\n", 1},
      {Utf16File("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\New]\r\n"), 1},
      {"", 1},
      {"Windows Registry Editor Version 5.00\r\n\r\n\"x\"=\"y\"\r\n", 3},
      {Valid + "\"a\"=\"unclosed\r\n", 10},
      {Valid + "\"a\"=\"bad \\t escape\"\r\n", 10},
      {Valid + "\"a\"=\"ends in \\\r\n", 10},
      {Valid + "\"a\"=\"text\" after\r\n", 10},
      {Valid + "\"a\"=dword:123456789\r\n", 10},
      {Valid + "\"a\"=dword:\r\n", 10},
      {Valid + "\"a\"=hex:01,zz\r\n", 10},
      {Valid + "\"a\"=hex:01,,02\r\n", 10},
      {Valid + "\"a\"=hex(100000000):00\r\n", 10},
      {Valid + "\"a\"=hex(b:00\r\n", 10},
      {Valid + "\"a\"=hex(2):41\r\n", 10},
      {Valid + "\"a\"=hex(4):01,00\r\n", 10},
      {Valid + "\"a\"=qword:1\r\n", 10},
      {Valid + "\"a\" \"b\"\r\n", 10},
      {Valid + "a=\"b\"\r\n", 10},
      {Valid + "[HKEY_CLASSES_ROOT\\x]\r\n", 10},
      {Valid + "[HKEY_CURRENT_USER\\x\r\n", 10},
      {Valid + "[-HKEY_CURRENT_USER\\x]\r\n\"a\"=\"b\"\r\n", 11},
      {Valid + "[-HKEY_CURRENT_USER]\r\n", 10},
      {Valid + "\r\n\"a\"=hex:01,02,\\\r\n  03,xx\r\n", 11},
  };
  // Valid would set this to 2, so a 1 afterwards shows that the good lines before the bad one were
  // not applied either.
  TRegistryStore(TRegHive::CurrentUser).OpenKey("Keep", true, false)->WriteInteger("keep", 1);
  for (const Case& C : Cases) {
    // Labels the case with its last line. The search starts before the final CR and LF, and when
    // no earlier break exists, npos + 1 wraps to 0 and the whole text is used, which also covers
    // the empty file.
    SCOPED_TRACE(C.Text.substr(C.Text.rfind('\n', C.Text.size() - 3) + 1));
    WriteFile(FDir / "bad.reg", C.Text);
    std::string Output;
    EXPECT_EQ(Reg({"import", FDir / "bad.reg"}, &Output), 1);
    EXPECT_NE(Output.find("bad.reg, line " + std::to_string(C.Line) + ": "), std::string::npos)
        << Output;
    TRegistryStore User(TRegHive::CurrentUser);
    EXPECT_EQ(User.OpenKey("Keep", false, true)->ReadInteger("keep"), 1);
    EXPECT_FALSE(User.KeyExists("New"));
    EXPECT_FALSE(TRegistryStore(TRegHive::LocalMachine).KeyExists("New"));
  }
}

#ifndef _WIN32
// The hives of the POSIX build are databases with transactions of their own.
TEST_F(UpdaterRegTest, AFailureInOneHiveLeavesTheOtherUnchanged) {
  TRegistryStore(TRegHive::CurrentUser).OpenKey("Keep", true, false)->WriteInteger("keep", 1);
  WriteFile(FDir / "blocker", "");  // the machine's database cannot be created below a file
  TEnvGuard Machine(HklmDatabaseVariable, FDir / "blocker/registry.db");
  // The user's section comes first and is valid by itself. An import that finished one hive before
  // trying the other would leave keep at 2.
  WriteFile(FDir / "f.reg",
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Keep]\n\"keep\"=dword:2\n"
            "[HKEY_LOCAL_MACHINE\\New]\n\"x\"=\"y\"\n");
  std::string Output;
  EXPECT_EQ(Reg({"import", FDir / "f.reg"}, &Output), 1);
  // The message has to name the path that failed, not just report a failure.
  EXPECT_NE(Output.find("blocker"), std::string::npos) << Output;
  EXPECT_EQ(TRegistryStore(TRegHive::CurrentUser).OpenKey("Keep", false, true)->ReadInteger("keep"),
            1);
}
#endif

TEST_F(UpdaterRegTest, ValueArgumentsAreCheckedAndConverted) {
  struct Case {
    const char* Type;
    const char* Text;
    bool Ok;
    TRegValue Expected;
  };
  // A DWORD may be given as signed or unsigned, from -2147483648 to 4294967295, and negatives are
  // stored in two's complement: -1 becomes 0xFFFFFFFF. Hex takes no sign. Binary digits may be
  // separated by commas, by spaces or not at all, but must form whole bytes. Type names work in
  // any case shown here, with or without REG_. Refused rows leave Expected at its default, which
  // is not read.
  const Case Cases[] = {
      {"REG_DWORD", "10", true, TRegValue::Dword(10)},
      {"dword", "0x0A", true, TRegValue::Dword(10)},
      {"REG_DWORD", "4294967295", true, TRegValue::Dword(0xFFFFFFFFu)},
      {"REG_DWORD", "-1", true, TRegValue::Dword(0xFFFFFFFFu)},
      {"REG_DWORD", "-2147483648", true, TRegValue::Dword(0x80000000u)},
      {"REG_DWORD", "4294967296", false, {}},
      {"REG_DWORD", "-2147483649", false, {}},
      {"REG_DWORD", "-0x1", false, {}},
      {"REG_DWORD", "12a", false, {}},
      {"REG_DWORD", "", false, {}},
      {"REG_BINARY", "01,ff", true, TRegValue::Bytes({1, 255})},
      {"binary", "01FF 02", true, TRegValue::Bytes({1, 255, 2})},
      {"REG_BINARY", "", true, TRegValue::Bytes({})},
      {"REG_BINARY", "1", false, {}},
      {"REG_BINARY", "zz", false, {}},
      {"reg_sz", "x y", true, TRegValue::String("x y")},
      {"REG_EXPAND_SZ", "%A%", true, TRegValue::ExpandString("%A%")},
      {"REG_QWORD", "1", false, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Type) + " " + C.Text);
    if (C.Ok)
      EXPECT_EQ(ParseValueArgument(C.Type, C.Text), C.Expected);
    else
      EXPECT_THROW(ParseValueArgument(C.Type, C.Text), EArgumentException);
  }
}

TEST_F(UpdaterRegTest, CommandsReportBadInputWithAnExitCode) {
  // These two commands create the data that the rows below list and then delete.
  ASSERT_EQ(Reg({"set", "HKCU\\Software\\Orvel", "Count", "REG_DWORD", "0x10"}), 0);
  ASSERT_EQ(Reg({"set", "HKCU\\Software\\Orvel\\Sub", "", "REG_SZ", "default"}), 0);
  struct Case {
    std::vector<std::string> Args;
    int Code;
    const char* Output;
    bool Exact = false;  // the whole output, else a part of it
  };
  // The rows run in order: the last three remove Count, then Sub, and list the key to show that it
  // remains, now empty. Code 1 means that a well-formed command failed, 2 that the command line
  // itself was wrong. Paths are printed with the long hive name and the stored spelling, whatever
  // was typed, and list names the subkeys without their values.
  const Case Cases[] = {
      {{"list", "hkcu\\software\\orvel"},
       0,
       "HKEY_CURRENT_USER\\Software\\Orvel\n    Count    REG_DWORD    "
       "0x10\n\nHKEY_CURRENT_USER\\Software\\Orvel\\Sub\n",
       true},
      {{"list", "HKCU\\Software\\Orvel\\Sub"},
       0,
       "HKEY_CURRENT_USER\\Software\\Orvel\\Sub\n    (Default)    REG_SZ    default\n",
       true},
      {{"list", "HKCU\\Nope"}, 1, "The key HKEY_CURRENT_USER\\Nope does not exist"},
      {{"export", "HKLM\\Nope"}, 1, "The key HKEY_LOCAL_MACHINE\\Nope does not exist"},
      {{"list", "HKCR\\Software"}, 1, "does not begin with a hive"},
      {{"set", "HKCU\\X", "a", "REG_MULTI_SZ", "1"}, 1, "Unknown value type 'REG_MULTI_SZ'"},
      {{"set", "HKCU\\X", "a", "REG_DWORD", "ten"}, 1, "'ten' is not a DWORD"},
      {{"delete", "HKCU\\Software\\Orvel", "Missing"}, 1, "has no value 'Missing'"},
      {{"delete", "HKCU\\Nope"}, 1, "does not exist"},
      {{"delete", "HKCU"}, 1, "cannot be deleted"},
      {{"import", "/nonexistent/file.reg"}, 1, "Cannot open the file"},
      {{"set", "HKCU\\X", "a"}, 2, "Usage:"},
      {{"frobnicate"}, 2, "Unknown command 'frobnicate'"},
      {{}, 2, "Usage:"},
      {{"delete", "HKCU\\Software\\Orvel", "count"}, 0, ""},
      {{"delete", "HKCU\\Software\\ORVEL\\sub"}, 0, ""},
      {{"list", "HKCU\\Software\\Orvel"}, 0, "HKEY_CURRENT_USER\\Software\\Orvel\n", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args.empty() ? "" : C.Args[0] + " " + (C.Args.size() > 1 ? C.Args[1] : ""));
    std::string Output;
    EXPECT_EQ(Reg(C.Args, &Output), C.Code) << Output;
    if (C.Exact)
      EXPECT_EQ(Output, C.Output);
    else
      EXPECT_NE(Output.find(C.Output), std::string::npos) << Output;
    if (C.Code != 0) {
      // rfind with position 0 can match at the start alone, so the text must begin with the
      // program's name, usage messages included.
      EXPECT_EQ(Output.rfind("updater-reg: ", 0), 0u) << Output;
    }
  }
  // Both set commands with a bad type or number named this key. It must not exist, so arguments
  // have to be checked before a key is created.
  EXPECT_FALSE(TRegistryStore(TRegHive::CurrentUser).KeyExists("X"));
}
