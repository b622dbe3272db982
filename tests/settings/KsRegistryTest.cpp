/*
 * Checks TKsRegistry, which stores typed values under a key made of a hive, a root section and a
 * section. Tests write through the object, then read back through it or look at the raw value in
 * the fixture's hive, so both the interface and the storage form are pinned. Reads take an
 * optional default: without one a missing value raises an error, with one the default is returned.
 * Whether the key is open between calls matters to DeleteValue, which does not open it itself.
 */
#include "settings/KsRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "RegistryFixture.h"

namespace {

const char* const Root = "\\Software\\Orvel\\ClientUpdater\\3.12";
// The same place as Root plus the Updater section, without the leading backslash, as the tests
// pass it straight to the hive.
const char* const UpdaterKey = "Software\\Orvel\\ClientUpdater\\3.12\\Updater";

class KsRegistry : public TRegistryFixture {
 protected:
  // A registry object on the Updater section below Root.
  std::unique_ptr<TKsRegistry> Updater() {
    // The root has to be set before the first access, or the section would be looked for below the
    // default \Software\. Neither call creates a key.
    auto Reg = TKsRegistry::CreateSection("Updater");
    Reg->SetRootSection(Root);
    return Reg;
  }
  // The value as the store holds it; rdUnknown when it is missing.
  TRegValue Stored(const std::string& AKey, const std::string& AName) {
    auto Key = UserHive().OpenKey(AKey, false, true);
    if (!Key) return {};
    return Key->FindValue(AName).value_or(TRegValue{});
  }
};

TEST_F(KsRegistry, CreateGivesTheDefaults) {
  TKsRegistry Reg;
  EXPECT_EQ(Reg.RootSection(), "\\Software\\");
  EXPECT_EQ(Reg.Section(), "");
  EXPECT_EQ(Reg.TypeSection(), tHKEY_CURRENT_USER);
  EXPECT_EQ(Reg.TypeAccess(), tKEY_ALL_ACCESS);
  EXPECT_EQ(Reg.AccessMask(), 0xF003Fu);
  EXPECT_EQ(TKsRegistry::CreateSection("Params")->Section(), "Params");
}

TEST_F(KsRegistry, RootSectionGetsATrailingBackslash) {
  struct Case {
    const char* Root;
    const char* Expected;
  };
  // Exactly one backslash ends the root whether or not the caller gave it, and an empty root stays
  // empty instead of becoming a lone backslash.
  const Case Cases[] = {
      {"\\Software\\Orvel\\ClientUpdater\\3.12", "\\Software\\Orvel\\ClientUpdater\\3.12\\"},
      {"\\Software\\Orvel\\ClientUpdater\\3.12\\", "\\Software\\Orvel\\ClientUpdater\\3.12\\"},
      {"", ""},
  };
  for (const Case& C : Cases) {
    TKsRegistry Reg("Updater");
    Reg.SetRootSection(C.Root);
    EXPECT_EQ(Reg.RootSection(), C.Expected) << C.Root;
    if (*C.Root) {
      // The text written differs from case to case, so a value left by the case before cannot
      // satisfy the check.
      Reg.WriteString("Path", C.Root);
      EXPECT_EQ(Stored(UpdaterKey, "Path").Text, C.Root) << "the key used is ...\\3.12\\Updater";
    }
  }
}

TEST_F(KsRegistry, SetSectionWithRules) {
  struct Case {
    const char* Argument;
    const char* Section;
  };
  // An empty argument keeps the old section, so clearing it takes the word "empty" in any letter
  // case. Only the whole word counts: Emptyish is an ordinary name.
  const Case Cases[] = {{"", "Old"}, {"empty", ""}, {"EMPTY", ""}, {"Empty", ""}, {"New", "New"}, {"Emptyish", "Emptyish"}};
  for (const Case& C : Cases) {
    TKsRegistry Reg("Old");
    Reg.SetSectionWithRules(C.Argument);
    EXPECT_EQ(Reg.Section(), C.Section) << C.Argument;
  }
}

TEST_F(KsRegistry, ReadWithDefaultCreatesTheKeyButNoValue) {
  auto Reg = Updater();
  EXPECT_FALSE(UserHive().KeyExists(UpdaterKey));
  EXPECT_EQ(Reg->ReadInteger("UpdateKind", 3), 3);
  EXPECT_EQ(Reg->ReadString("Path", "def"), "def");
  EXPECT_TRUE(Reg->ReadBool("Flag", true));
  EXPECT_EQ(Reg->ReadFloat("F", 1.5), 1.5);
  EXPECT_EQ(Reg->ReadCurrency("C", TCurrency{7}), TCurrency{7});
  EXPECT_TRUE(UserHive().KeyExists(UpdaterKey));
  // The defaults handed out above are not written back; only the key itself has been created.
  EXPECT_TRUE(UserHive().OpenKey(UpdaterKey, false, true)->GetValueNames().empty());
}

TEST_F(KsRegistry, StrictReadOfAMissingValueNamesTheFullPath) {
  auto Reg = Updater();
  // The path joins hive name, root and section, and it ends without a backslash.
  const std::string Expected =
      "Exception: Parameter UpdateKind not found in the registry, the path: "
      "HKEY_CURRENT_USER\\Software\\Orvel\\ClientUpdater\\3.12\\Updater";
  EXPECT_EQ(ErrorOf([&] { Reg->ReadInteger("UpdateKind"); }), Expected);
  EXPECT_EQ(ErrorOf([&] { Reg->ReadString("UpdateKind"); }), Expected);
  EXPECT_EQ(ErrorOf([&] { Reg->ReadDateTime("UpdateKind"); }), Expected);
  uint8_t Buffer[4];
  EXPECT_EQ(ErrorOf([&] { Reg->ReadBinaryData("UpdateKind", Buffer, sizeof Buffer); }), Expected);

  // Switching the hive on a live object takes effect at the next access, and the error text
  // follows it.
  Reg->SetTypeSection(tHKEY_LOCAL_MACHINE);
  EXPECT_EQ(Reg->RootName(), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(ErrorOf([&] { Reg->ReadBool("Flag"); }),
            "Exception: Parameter Flag not found in the registry, the path: "
            "HKEY_LOCAL_MACHINE\\Software\\Orvel\\ClientUpdater\\3.12\\Updater");
}

TEST_F(KsRegistry, HivesAreSeparate) {
  auto Reg = Updater();
  Reg->WriteInteger("UpdateKind", 1);
  Reg->SetTypeSection(tHKEY_LOCAL_MACHINE);
  // The 1 written for the current user is not seen here, so the default 5 comes back.
  EXPECT_EQ(Reg->ReadInteger("UpdateKind", 5), 5);
  Reg->WriteInteger("UpdateKind", 2);
  Reg->SetTypeSection(tHKEY_CURRENT_USER);
  EXPECT_EQ(Reg->ReadInteger("UpdateKind"), 1);
}

TEST_F(KsRegistry, TypedValuesRoundTripInTheirStorageForm) {
  auto Reg = Updater();
  Reg->WriteInteger("Int", -5);
  Reg->WriteBool("Yes", true);
  Reg->WriteBool("No", false);
  Reg->WriteString("Str", "Общая папка");
  Reg->WriteExpandString("Exp", "%TEMP%\\x");
  Reg->WriteFloat("Float", 2.25);
  Reg->WriteDateTime("When", EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 16));
  Reg->WriteCurrency("Money", TCurrency{125000});
  const uint8_t Bytes[] = {1, 0, 255};
  Reg->WriteBinaryData("Bin", Bytes, sizeof Bytes);

  EXPECT_EQ(Reg->ReadInteger("Int"), -5);
  EXPECT_TRUE(Reg->ReadBool("Yes"));
  // The stored false wins over the default true, which shows that the value was found.
  EXPECT_FALSE(Reg->ReadBool("No", true));
  EXPECT_EQ(Reg->ReadString("Str"), "Общая папка");
  // The variable comes back unexpanded, although the value is stored with the expandable type.
  EXPECT_EQ(Reg->ReadString("Exp"), "%TEMP%\\x");
  EXPECT_EQ(Reg->ReadFloat("Float"), 2.25);
  // ReadDate does not cut off the time: the full moment written by WriteDateTime is returned.
  EXPECT_EQ(Reg->ReadDate("When"), EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 16));
  EXPECT_EQ(Reg->ReadCurrency("Money"), TCurrency{125000});
  uint8_t Buffer[8] = {};
  // The result is the number of bytes stored, 3, not the size of the buffer, 8.
  EXPECT_EQ(Reg->ReadBinaryData("Bin", Buffer, sizeof Buffer), 3);
  EXPECT_EQ(std::memcmp(Buffer, Bytes, 3), 0);

  EXPECT_EQ(Stored(UpdaterKey, "Yes"), TRegValue::Dword(1));
  // A negative integer is kept as its 32-bit two's complement: 2^32 - 5 is 0xFFFFFFFB.
  EXPECT_EQ(Stored(UpdaterKey, "Int"), TRegValue::Dword(0xFFFFFFFBu));
  EXPECT_EQ(Stored(UpdaterKey, "Exp").Type, TRegDataType::rdExpandString);
  TRegValue Float = Stored(UpdaterKey, "Float");
  ASSERT_EQ(Float.Type, TRegDataType::rdBinary);
  // An assertion, not an expectation, because the memcpy below reads 8 bytes and must not run on a
  // shorter value.
  ASSERT_EQ(Float.Binary.size(), 8u);
  double Value;
  std::memcpy(&Value, Float.Binary.data(), 8);
  EXPECT_EQ(Value, 2.25);
  TRegValue Money = Stored(UpdaterKey, "Money");
  int64_t Units;
  ASSERT_EQ(Money.Binary.size(), 8u);
  std::memcpy(&Units, Money.Binary.data(), 8);
  // Currency is stored as the 64-bit integer inside TCurrency, not as a floating-point number.
  EXPECT_EQ(Units, 125000);
}

TEST_F(KsRegistry, AnyNonZeroDwordReadsAsTrue) {
  auto Reg = Updater();
  Reg->WriteInteger("Flag", 5);
  EXPECT_TRUE(Reg->ReadBool("Flag"));
  EXPECT_TRUE(Reg->ReadBool("Flag", false));
}

TEST_F(KsRegistry, AStoredTypeThatDiffersRaisesTheDataTypeError) {
  auto Reg = Updater();
  Reg->WriteString("Str", "3");
  Reg->WriteInteger("Int", 3);
  const uint8_t Four[] = {1, 2, 3, 4};
  Reg->WriteBinaryData("Four", Four, sizeof Four);
  struct Case {
    const char* Name;
    std::function<void(TKsRegistry&)> Read;
    const char* Error;
  };
  // A default covers a missing value, not one of the wrong type: reading "Str" as an integer
  // raises even with default 0, and the text "3" is not converted. Float and currency need 8
  // bytes, so the 4 stored are refused. A binary value larger than the buffer raises instead of
  // being cut to 3 bytes.
  const Case Cases[] = {
      {"integer from string", [](TKsRegistry& R) { R.ReadInteger("Str", 0); }, "Invalid data type for 'Str'"},
      {"bool from string", [](TKsRegistry& R) { R.ReadBool("Str"); }, "Invalid data type for 'Str'"},
      {"string from integer", [](TKsRegistry& R) { R.ReadString("Int", ""); }, "Invalid data type for 'Int'"},
      {"float from integer", [](TKsRegistry& R) { R.ReadFloat("Int"); }, "Invalid data type for 'Int'"},
      {"float from 4 bytes", [](TKsRegistry& R) { R.ReadFloat("Four", 0); }, "Invalid data type for 'Four'"},
      {"currency from 4 bytes", [](TKsRegistry& R) { R.ReadCurrency("Four"); }, "Invalid data type for 'Four'"},
      {"binary too large", [](TKsRegistry& R) { uint8_t B[3]; R.ReadBinaryData("Four", B, 3); },
       "Invalid data type for 'Four'"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ErrorOf([&] { C.Read(*Reg); }), std::string("ERegistryException: ") + C.Error) << C.Name;
}

#ifndef _WIN32
TEST_F(KsRegistry, ASectionThatCannotBeOpenedRaisesTheOpenError) {
  // The hive's folder cannot be created below a plain file (a fault that the POSIX
  // hive files have and the system's registry has not).
  WriteFile(Dir / "file", "");
  TEnvGuard Broken("XDG_CONFIG_HOME", Dir / "file/config");
  auto Reg = Updater();
  // The two spaces after "path:" belong to the message, which is compared in full.
  const std::string Expected =
      "Exception: Impossible to open section in the registry, the path:  "
      "HKEY_CURRENT_USER\\Software\\Orvel\\ClientUpdater\\3.12\\Updater";
  EXPECT_EQ(ErrorOf([&] { Reg->Open(); }), Expected);
  // The default 1 does not hide the fault: a key that cannot be opened raises even where a missing
  // value would not.
  EXPECT_EQ(ErrorOf([&] { Reg->ReadInteger("A", 1); }), Expected);
  EXPECT_EQ(ErrorOf([&] { Reg->WriteString("A", "x"); }), Expected);
  EXPECT_EQ(ErrorOf([&] { Reg->ValueExists("A"); }), Expected);
}
#endif

TEST_F(KsRegistry, ReadAccessReadsAndCreatesButDoesNotWrite) {
  auto Reg = Updater();
  Reg->SetTypeAccess(tKEY_READ);
  EXPECT_EQ(Reg->AccessMask(), 0x20019u);
  // Even with read access the read creates the missing key, as the next line shows; only setting a
  // value is refused.
  EXPECT_EQ(Reg->ReadInteger("A", 4), 4);
  EXPECT_TRUE(UserHive().KeyExists(UpdaterKey));
  EXPECT_EQ(ErrorOf([&] { Reg->WriteInteger("A", 1); }).rfind("ERegistryException: Failed to set data for 'A'", 0), 0u);
  EXPECT_FALSE(Reg->ValueExists("A"));

  Reg->SetTypeAccess(tKEY_WRITE);
  EXPECT_EQ(Reg->AccessMask(), 0x20006u);
  Reg->WriteInteger("A", 1);
  // The write mask does not include the right to query values, so access is widened again before
  // reading back.
  Reg->SetTypeAccess(tKEY_ALL_ACCESS);
  EXPECT_EQ(Reg->ReadInteger("A"), 1);
}

TEST_F(KsRegistry, DeleteValueWorksOnTheOpenKeyOnly) {
  auto Reg = Updater();
  Reg->WriteInteger("A", 1);
  EXPECT_FALSE(Reg->DeleteValue("A")) << "a write closes the key";
  // ValueExists opens the key and leaves it open, which is what lets the DeleteValue after it
  // succeed. Names match without regard to case, so "a" removes A.
  EXPECT_TRUE(Reg->ValueExists("A"));
  EXPECT_TRUE(Reg->DeleteValue("a"));
  EXPECT_FALSE(Reg->DeleteValue("A"));
  EXPECT_FALSE(Reg->ValueExists("A"));
  Reg->Close();
  EXPECT_FALSE(Reg->DeleteValue("A"));
}

TEST_F(KsRegistry, DeleteKeyRemovesTheSectionWithItsSubkeys) {
  auto Reg = Updater();
  Reg->WriteInteger("A", 1);
  // A section may itself be a path; this one puts a subkey with a value below the key about to be
  // deleted.
  TKsRegistry Below("Updater\\Below");
  Below.SetRootSection(Root);
  Below.WriteInteger("B", 2);
  // Works right after a write, unlike DeleteValue. The second call returns false because the key
  // is gone, and the parent key survives.
  EXPECT_TRUE(Reg->DeleteKey());
  EXPECT_FALSE(UserHive().KeyExists(UpdaterKey));
  EXPECT_FALSE(Reg->DeleteKey());
  EXPECT_TRUE(UserHive().KeyExists("Software\\Orvel\\ClientUpdater\\3.12"));
}

}  // namespace
