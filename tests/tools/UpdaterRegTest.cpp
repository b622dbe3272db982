#include <gtest/gtest.h>

#include "RegCommands.h"
#include "RegFile.h"
#include "RegFileParser.h"
#include "Utf16.h"
#include "platform/Registry.h"
#include "platform/SysExceptions.h"
#include "TestSupport.h"

namespace {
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

TRegTree Key(const std::string& AName, std::vector<std::pair<std::string, TRegValue>> AValues,
             std::vector<TRegTree> ASubKeys = {}) {
  return TRegTree{AName, std::move(AValues), std::move(ASubKeys)};
}

// Every type, and the texts that need escapes, UTF-16 or hex lines to survive.
TRegTree RichTree() {
  std::vector<uint8_t> Long;
  for (int I = 0; I < 200; ++I) Long.push_back(static_cast<uint8_t>(I * 7));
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
       {"we\"ird\\name=]", TRegValue::Dword(10)}},
      {Key("Empty Key", {}),
       Key("Sub", {{"s", TRegValue::String("x")}}, {Key("Deeper", {{"d", TRegValue::Dword(1)}})}),
       Key("Ключ", {{"k", TRegValue::ExpandString("v")}})});
}

class UpdaterRegTest : public ::testing::Test {
 protected:
  std::string UserDb(const std::string& AName = "user") const {
    return FDir / (AName + "/Orvel/registry.db");
  }
  std::string MachineDb(const std::string& AName = "machine") const {
    return FDir / (AName + "/registry.db");
  }

  TTempDir FDir;
  TEnvGuard FUser{"XDG_CONFIG_HOME", FDir / "user"};
  TEnvGuard FMachine{HklmDatabaseVariable, FDir / "machine/registry.db"};
};
}  // namespace

TEST_F(UpdaterRegTest, ExportThenImportIntoAnEmptyHiveGivesTheSameTree) {
  struct Case {
    TRegHive Hive;
    const char* Key;
  };
  const Case Cases[] = {{TRegHive::CurrentUser, "HKCU\\software\\orvel"},
                        {TRegHive::LocalMachine, "HKEY_LOCAL_MACHINE\\Software\\Orvel\\"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Key);
    std::string File = FDir / "export.reg";
    TRegistryStore(C.Hive).WriteTree("Software\\Orvel", RichTree());
    ASSERT_EQ(Reg({"export", C.Key, File}), 0);
    TEnvGuard User("XDG_CONFIG_HOME", FDir / "user2");
    TEnvGuard Machine(HklmDatabaseVariable, MachineDb("machine2"));
    std::string Output;
    ASSERT_EQ(Reg({"import", File}, &Output), 0) << Output;
    std::string Original = C.Hive == TRegHive::CurrentUser ? UserDb() : MachineDb();
    TRegTree Expected = *TRegistryStore(C.Hive, Original).ReadTree("");
    EXPECT_EQ(*TRegistryStore(C.Hive).ReadTree(""), Expected);
    // Exporting the copy gives the same file again.
    std::string Again;
    ASSERT_EQ(Reg({"export", C.Key}, &Again), 0);
    EXPECT_EQ(Again, ReadFile(File));
  }
}

TEST_F(UpdaterRegTest, ExportWritesTheRegeditFormat) {
  TRegTree Tree = Key("",
                      {{"", TRegValue::String("a\"b\\c")},
                       {"n", TRegValue::Dword(10)},
                       {"e", TRegValue::ExpandString("%A%")},
                       {"b", TRegValue::Bytes({0x00, 0xAB})},
                       {"m", TRegValue::String("x\ny")}},
                      {Key("Sub", {})});
  EXPECT_EQ(FormatRegFile(TRegHive::CurrentUser, "Software\\Orvel", Tree),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Orvel]\r\n"
            "@=\"a\\\"b\\\\c\"\r\n"
            "\"n\"=dword:0000000a\r\n"
            "\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
            "\"b\"=hex:00,ab\r\n"
            "\"m\"=hex(1):78,00,0a,00,79,00,00,00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Orvel\\Sub]\r\n"
            "\r\n");
  std::string Wrapped = FormatRegValue("b", TRegValue::Bytes(std::vector<uint8_t>(40, 0x11)));
  EXPECT_EQ(Wrapped.substr(Wrapped.find('\\') - 3, 8), "11,\\\r\n  ");
  for (size_t Start = 0, End; (End = Wrapped.find("\r\n", Start)) != std::string::npos;
       Start = End + 2)
    EXPECT_LE(End - Start, 80u);
}

TEST_F(UpdaterRegTest, ReadsRegeditsUtf16FilesWithContinuedLines) {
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
      {"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\New]\r\n", 1},
      {"", 1},
      {"Windows Registry Editor Version 5.00\r\n\r\n\"x\"=\"y\"\r\n", 3},
      {Valid + "\"a\"=\"unclosed\r\n", 10},
      {Valid + "\"a\"=\"bad \\n escape\"\r\n", 10},
      {Valid + "\"a\"=\"text\" after\r\n", 10},
      {Valid + "\"a\"=dword:123456789\r\n", 10},
      {Valid + "\"a\"=dword:\r\n", 10},
      {Valid + "\"a\"=hex:01,zz\r\n", 10},
      {Valid + "\"a\"=hex:01,,02\r\n", 10},
      {Valid + "\"a\"=hex(7):00,00\r\n", 10},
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
  TRegistryStore(TRegHive::CurrentUser).OpenKey("Keep", true, false)->WriteInteger("keep", 1);
  for (const Case& C : Cases) {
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

TEST_F(UpdaterRegTest, AFailureInOneHiveLeavesTheOtherUnchanged) {
  TRegistryStore(TRegHive::CurrentUser).OpenKey("Keep", true, false)->WriteInteger("keep", 1);
  WriteFile(FDir / "blocker", "");  // the machine's database cannot be created below a file
  TEnvGuard Machine(HklmDatabaseVariable, FDir / "blocker/registry.db");
  WriteFile(FDir / "f.reg",
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Keep]\n\"keep\"=dword:2\n"
            "[HKEY_LOCAL_MACHINE\\New]\n\"x\"=\"y\"\n");
  std::string Output;
  EXPECT_EQ(Reg({"import", FDir / "f.reg"}, &Output), 1);
  EXPECT_NE(Output.find("blocker"), std::string::npos) << Output;
  EXPECT_EQ(TRegistryStore(TRegHive::CurrentUser).OpenKey("Keep", false, true)->ReadInteger("keep"),
            1);
}

TEST_F(UpdaterRegTest, ValueArgumentsAreCheckedAndConverted) {
  struct Case {
    const char* Type;
    const char* Text;
    bool Ok;
    TRegValue Expected;
  };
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
  ASSERT_EQ(Reg({"set", "HKCU\\Software\\Orvel", "Count", "REG_DWORD", "0x10"}), 0);
  ASSERT_EQ(Reg({"set", "HKCU\\Software\\Orvel\\Sub", "", "REG_SZ", "default"}), 0);
  struct Case {
    std::vector<std::string> Args;
    int Code;
    const char* Output;
    bool Exact = false;  // the whole output, else a part of it
  };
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
      EXPECT_EQ(Output.rfind("updater-reg: ", 0), 0u) << Output;
    }
  }
  EXPECT_FALSE(TRegistryStore(TRegHive::CurrentUser).KeyExists("X"));
}
