/*
 * Checks TParams, a set of named, typed values held in memory and mirrored in a registry key,
 * through a subclass that supplies three defaults. Load applies the defaults and overlays what the
 * key holds; SetValue changes memory, writes the change and tells listeners; Reset restores the
 * defaults in memory alone. A parameter exists only once one of these three has declared it, so
 * tests that read or listen call one of them first.
 */
#include "settings/RegParams.h"

#include <gtest/gtest.h>

#include <vector>

#include "RegistryFixture.h"

namespace {

const char* const ParamsKey = "Software\\Test\\Params";

// Three parameters, one of each type; the calls of SetDefaults are counted and may
// be made to fail.
class TTestParams : public TParams {
 public:
  using TParams::GetValue;
  using TParams::SetValue;
  int DefaultsCalls = 0;
  bool FailDefaults = false;

 protected:
  // These SetValue calls declare the parameters and fix their types: Count an integer, Flag a
  // boolean, Name a string. Later registry writes follow these types, not the type of the value
  // given.
  void SetDefaults() override {
    ++DefaultsCalls;
    SetValue("Count", 5);
    SetValue("Flag", false);
    SetValue("Name", "def");
    // Thrown after the three assignments, so what remains to test is the way out of a failed
    // Reset, such as putting the mode back.
    if (FailDefaults) throw Exception("defaults failed");
  }
};

class RegParams : public TRegistryFixture {
 protected:
  // The base class has saved the old RegistryRoot before this body runs, so its destructor
  // restores the value from before the test.
  RegParams() { RegistryRoot = "\\Software\\Test\\"; }

  // A missing key gives one marker entry, a key without values an empty list, so a test can tell
  // the two apart.
  std::vector<std::string> StoredNames() {
    auto Key = UserHive().OpenKey(ParamsKey, false, true);
    return Key ? Key->GetValueNames() : std::vector<std::string>{"<no key>"};
  }
  TRegValue Stored(const std::string& AName) {
    return UserHive().OpenKey(ParamsKey, true, false)->FindValue(AName).value_or(TRegValue{});
  }
  void Store(const std::string& AName, const TRegValue& AValue) {
    UserHive().OpenKey(ParamsKey, true, false)->WriteValue(AName, AValue);
  }
};

TEST_F(RegParams, CreateUsesTheRegistryRootAndLoadsNothing) {
  TTestParams Params;
  EXPECT_EQ(Params.CurrentSection(), "Params");
  EXPECT_EQ(Params.Mode(), mdNormal);
  EXPECT_EQ(Params.DefaultsCalls, 0);
  EXPECT_FALSE(UserHive().KeyExists(ParamsKey));
  // Before Load or Reset nothing is declared, so even a name that has a default is unknown.
  EXPECT_EQ(ErrorOf([&] { Params.GetValue("Count"); }), "Exception: Параметр Count не найден");
}

TEST_F(RegParams, LoadOnAnEmptyRegistryCreatesTheKeyWithoutValues) {
  TTestParams Params;
  Params.Load();
  // An empty list instead of the marker entry shows that Load made the key and left the defaults
  // out of it.
  EXPECT_EQ(StoredNames(), std::vector<std::string>{});
  EXPECT_EQ(Params.GetValue("Count"), Variant(5));
  EXPECT_EQ(Params.GetValue("Flag"), Variant(false));
  EXPECT_EQ(Params.GetValue("Name"), Variant("def"));
}

TEST_F(RegParams, LoadOverlaysTheRegistryWithoutNotifyingOrWriting) {
  Store("count", TRegValue::Dword(9));
  Store("FLAG", TRegValue::Dword(7));
  Store("Name", TRegValue::String("Сервер"));
  TTestParams Params;
  // Reset declares Count first, because addListener refuses an unknown name.
  Params.Reset();
  int Calls = 0;
  auto Listener = MakeListener([&] { ++Calls; });
  Params.addListener("Count", Listener);
  Params.Load();
  EXPECT_EQ(Params.GetValue("Count"), Variant(9));
  // The stored 7 reads as true, yet the key keeps 7 and is not rewritten as 1.
  EXPECT_EQ(Params.GetValue("Flag"), Variant(true));
  EXPECT_EQ(Params.GetValue("Name"), Variant("Сервер"));
  // Resetting Count from 5 to 5 is no change, and the step to the stored 9 is silent.
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(Stored("Flag"), TRegValue::Dword(7)) << "nothing is written back";

  // A second Load resets Count to 5 (a change its listener hears), then reads 9 again.
  Params.Load();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Params.GetValue("Count"), Variant(9));
}

TEST_F(RegParams, AStringUnderAnIntegerParameterFailsLoadAndWritesNothing) {
  Store("Count", TRegValue::String("abc"));
  Store("Name", TRegValue::String("stored"));
  TTestParams Params;
  EXPECT_EQ(ErrorOf([&] { Params.Load(); }), "ERegistryException: Invalid data type for 'Count'");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Count", "Name"}));
  EXPECT_EQ(Stored("Count"), TRegValue::String("abc"));
  EXPECT_EQ(Params.GetValue("Name"), Variant("def")) << "a failed Load leaves the defaults";
  EXPECT_EQ(Params.Mode(), mdNormal);
}

TEST_F(RegParams, SetValueWritesOnlyChanges) {
  TTestParams Params;
  Params.Load();
  Params.SetValue("Count", 5);
  // The text 5 equals the number 5 after conversion, so this is no change and writes nothing.
  Params.SetValue("Count", "5");
  Params.SetValue("Name", "def");
  Params.SetValue("Flag", false);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{});

  Params.SetValue("Count", 6);
  Params.SetValue("Flag", true);
  Params.SetValue("Name", "new");
  EXPECT_EQ(Stored("Count"), TRegValue::Dword(6));
  EXPECT_EQ(Stored("Flag"), TRegValue::Dword(1));
  EXPECT_EQ(Stored("Name"), TRegValue::String("new"));
}

TEST_F(RegParams, ValuesAreWrittenByTheParameterType) {
  TTestParams Params;
  Params.Load();
  // The text 12 is stored as a Dword because Count is an integer, and the number 42 below as a
  // string because Name is one.
  Params.SetValue("Count", "12");
  Params.SetValue("Flag", 1);
  Params.SetValue("Name", 42);
  EXPECT_EQ(Stored("Count"), TRegValue::Dword(12));
  EXPECT_EQ(Stored("Flag"), TRegValue::Dword(1));
  EXPECT_EQ(Stored("Name"), TRegValue::String("42"));
}

TEST_F(RegParams, AFailedWriteKeepsTheNewValueInMemory) {
  TTestParams Params;
  Params.Load();
  EXPECT_EQ(ErrorOf([&] { Params.SetValue("Count", "many"); }),
            "EConvertError: 'many' is not a valid integer value");
  // Memory takes the value before it is converted for the registry, so the text stays readable
  // although the write raised and stored nothing.
  EXPECT_EQ(Params.GetValue("Count"), Variant("many"));
  EXPECT_EQ(StoredNames(), std::vector<std::string>{});
}

TEST_F(RegParams, NamesIgnoreLetterCase) {
  TTestParams Params;
  Params.Load();
  Params.SetValue("COUNT", 7);
  EXPECT_EQ(Params.GetValue("count"), Variant(7));
  // The value is stored under the spelling that declared it, not the one used in the call.
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"Count"});
  Params.SetValue("nAmE", "x");
  EXPECT_EQ(Params.GetValue("Name"), Variant("x"));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Count", "Name"}));
}

TEST_F(RegParams, ANewNameIsDeclaredAndWrittenAtOnce) {
  TTestParams Params;
  Params.Load();
  Params.SetValue("Extra", "value");
  // The first value fixes the type: this integer makes a Dword parameter, the string above a
  // String one.
  Params.SetValue("Number", 3);
  EXPECT_EQ(Params.GetValue("extra"), Variant("value"));
  EXPECT_EQ(Stored("Extra"), TRegValue::String("value"));
  EXPECT_EQ(Stored("Number"), TRegValue::Dword(3));
  // The new parameters are part of the next Load.
  Store("Extra", TRegValue::String("from registry"));
  Params.Load();
  EXPECT_EQ(Params.GetValue("Extra"), Variant("from registry"));
}

TEST_F(RegParams, UnsupportedTypesAreRefusedAndChangeNothing) {
  struct Case {
    const char* Name;
    Variant Value;
    const char* Error;
  };
  const Case Cases[] = {
      {"int64", Variant(int64_t{5}), "Exception: Параметр int64 пока не обрабатывается"},
      {"double", Variant(1.5), "Exception: Неверный тип параметра"},
      {"unassigned", Variant(), "Exception: Неверный тип параметра"},
      {"null", Variant::Null(), "Exception: Неверный тип параметра"},
      {"array", Variant(TVariantArray{Variant(1)}), "Exception: Неверный тип параметра"},
  };
  TTestParams Params;
  Params.Load();
  for (const Case& C : Cases) {
    EXPECT_EQ(ErrorOf([&] { Params.SetValue("New", C.Value); }), C.Error) << C.Name;
    // The name must stay undeclared after a refusal; otherwise the next row would set an existing
    // parameter, which takes other types too.
    EXPECT_EQ(ErrorOf([&] { Params.GetValue("New"); }), "Exception: Параметр New не найден") << C.Name;
  }
  EXPECT_EQ(StoredNames(), std::vector<std::string>{});
  // An existing parameter takes a value of any type; only declaring one is refused.
  Params.SetValue("Name", Variant(int64_t{5}));
  EXPECT_EQ(Stored("Name"), TRegValue::String("5"));
}

TEST_F(RegParams, SameValueComparesAfterConversion) {
  struct Case {
    Variant A, B;
    bool Same;
  };
  // A number and a text compare as numbers, so 3 matches the text 3 even with a leading space,
  // while two strings compare as text and 3 differs from 03. A boolean true counts as -1, so it
  // matches -1 but not 1. An unassigned value matches another unassigned one but not 0.
  const Case Cases[] = {
      {Variant(3), Variant(int64_t{3}), true}, {Variant(3), Variant(3.0), true},
      {Variant(3), Variant("3"), true},        {Variant(3), Variant(" 3"), true},
      {Variant(3), Variant("4"), false},       {Variant(3), Variant("x"), false},
      {Variant(true), Variant(-1), true},      {Variant(true), Variant(1), false},
      {Variant(false), Variant(0), true},      {Variant(true), Variant("True"), true},
      {Variant("a"), Variant("A"), false},     {Variant("3"), Variant("03"), false},
      {Variant(), Variant(0), false},          {Variant(), Variant(), true},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(SameParamValue(C.A, C.B), C.Same) << VarToStr(C.A) << " / " << VarToStr(C.B);
    EXPECT_EQ(SameParamValue(C.B, C.A), C.Same) << VarToStr(C.B) << " / " << VarToStr(C.A);
  }
}

TEST_F(RegParams, ListenersAreCalledInOrderOnChangesOnly) {
  TTestParams Params;
  Params.Load();
  std::vector<std::string> Calls;
  auto First = MakeListener([&] { Calls.push_back("first"); });
  // Reads Count during the call, so second:8 shows that listeners run after the new value is in
  // place.
  auto Second = MakeListener([&] { Calls.push_back("second:" + VarToStr(Params.GetValue("Count"))); });
  Params.addListener("Count", First);
  Params.addListener("count", Second);
  Params.addListener("Count", First);  // already there
  Params.SetValue("Count", 5);
  EXPECT_TRUE(Calls.empty());
  Params.SetValue("Count", 8);
  EXPECT_EQ(Calls, (std::vector<std::string>{"first", "second:8"}));

  Calls.clear();
  Params.removeListener("COUNT", First);
  Params.removeListener("Flag", First);  // a parameter without listeners stays as it is
  Params.SetValue("Count", 9);
  Params.SetValue("Flag", true);
  EXPECT_EQ(Calls, std::vector<std::string>{"second:9"});
}

TEST_F(RegParams, NoListenerIsCalledForANewParameter) {
  TTestParams Params;
  Params.Load();
  int Calls = 0;
  Params.addListener("Name", MakeListener([&] { ++Calls; }));
  Params.SetValue("Other", "x");
  EXPECT_EQ(Calls, 0);
}

TEST_F(RegParams, AListenerMayRemoveItselfWhileCalled) {
  TTestParams Params;
  Params.Load();
  int Calls = 0;
  TListenerHandle Self;
  // Self is captured by reference because it is assigned only after the lambda is built; a copy
  // would hold the handle from before the assignment, and the listener would not be removed.
  Self = MakeListener([&] {
    ++Calls;
    Params.removeListener("Count", Self);
  });
  Params.addListener("Count", Self);
  // Going from 5 to 1 calls the listener, which drops itself, so going from 1 to 2 calls nobody.
  Params.SetValue("Count", 1);
  Params.SetValue("Count", 2);
  EXPECT_EQ(Calls, 1);
}

TEST_F(RegParams, ListenersOfUnknownNamesAreRefused) {
  TTestParams Params;
  auto Listener = MakeListener([] {});
  EXPECT_EQ(ErrorOf([&] { Params.addListener("Nope", Listener); }), "Exception: Параметр Nope не найден");
  EXPECT_EQ(ErrorOf([&] { Params.removeListener("Nope", Listener); }), "Exception: Параметр Nope не найден");
}

TEST_F(RegParams, ResetWritesNothingAndRestoresTheMode) {
  TTestParams Params;
  Params.Load();
  Params.SetValue("Count", 6);
  Params.Reset();
  EXPECT_EQ(Params.GetValue("Count"), Variant(5));
  // Memory is back at 5 while the key keeps 6, so another Load would bring 6 back.
  EXPECT_EQ(Stored("Count"), TRegValue::Dword(6));
  EXPECT_EQ(Params.Mode(), mdNormal);

  Params.FailDefaults = true;
  EXPECT_EQ(ErrorOf([&] { Params.Reset(); }), "Exception: defaults failed");
  EXPECT_EQ(Params.Mode(), mdNormal);
}

TEST_F(RegParams, CurrentSectionMovesTheStore) {
  TTestParams Params;
  // The section is chosen before Load, which creates the key of the section current at that
  // moment.
  Params.SetCurrentSection("Other");
  Params.Load();
  Params.SetValue("Count", 1);
  EXPECT_TRUE(UserHive().KeyExists("Software\\Test\\Other"));
  EXPECT_FALSE(UserHive().KeyExists(ParamsKey));
}

}  // namespace
