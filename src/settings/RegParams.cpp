/*
 * Turns assignments by name into a map entry, listener calls and a registry write. SetValue
 * declares an unknown name, fixing its type from that first value, and for a known one compares,
 * replaces and announces. FMode decides whether the registry is written: Load first redeclares the
 * defaults with writing off, then reads each value with the default as fallback. The fixed type,
 * not that of the value held, chooses the conversion for reading and writing.
 */
#include "RegParams.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/ClientNames.h"
#include "common/NSysUtils.h"
#include "platform/SysExceptions.h"

namespace {

// Sets a mode for one scope and puts the previous one back at its end.
class TModeGuard {
 public:
  // FSaved is initialised before the body changes the mode, so nested guards each restore what
  // they found.
  TModeGuard(TParamMode& AMode, TParamMode ANew) : FMode(AMode), FSaved(AMode) { FMode = ANew; }
  ~TModeGuard() { FMode = FSaved; }
  TModeGuard(const TModeGuard&) = delete;
  TModeGuard& operator=(const TModeGuard&) = delete;

 private:
  TParamMode& FMode;
  TParamMode FSaved;
};

// The number a value stands for in a comparison; none for texts that spell no
// number, and for empty, null and array values.
std::optional<double> NumberOf(const Variant& AValue) {
  const Variant::TValue& V = AValue.Value();
  // True is -1 here, so in SameParamValue it equals -1 and the text "True", but not 1.
  if (auto* B = std::get_if<bool>(&V)) return *B ? -1.0 : 0.0;
  if (auto* I = std::get_if<int64_t>(&V)) return static_cast<double>(*I);
  if (auto* D = std::get_if<double>(&V)) return *D;
  if (auto* S = std::get_if<std::string>(&V)) {
    if (SameText(*S, "True")) return -1.0;
    if (SameText(*S, "False")) return 0.0;
    int Number = 0;
    if (TryStrToInt(*S, Number)) return Number;
  }
  return std::nullopt;
}

bool VarToBool(const Variant& AValue) {
  if (auto* B = std::get_if<bool>(&AValue.Value())) return *B;
  std::optional<double> Number = NumberOf(AValue);
  if (!Number) throw EConvertError("Could not convert variant of type (String) into type (Boolean)");
  // "0" gives false and "2" gives true; a text that spells no number has raised above.
  return *Number != 0;
}

}  // namespace

TListenerHandle MakeListener(TClientParamsListener AProc) {
  return std::make_shared<const TClientParamsListener>(std::move(AProc));
}

TParamType ClassifyParamValue(const Variant& AValue) {
  const Variant::TValue& V = AValue.Value();
  if (std::holds_alternative<bool>(V)) return tpBool;
  if (std::holds_alternative<std::string>(V)) return tpString;
  if (std::holds_alternative<int64_t>(V)) {
    // Both integer widths share the int64_t alternative, so IsInt64 is what tells the refused ones
    // apart.
    if (AValue.IsInt64()) throw Exception("Параметр int64 пока не обрабатывается");
    return tpInteger;
  }
  throw Exception("Неверный тип параметра");
}

bool SameParamValue(const Variant& A, const Variant& B) {
  if (A == B) return true;
  // Two different texts are not compared as numbers: "1" and "01" differ, although the integer 1
  // equals either of them.
  if (A.IsString() && B.IsString()) return false;
  std::optional<double> NumberA = NumberOf(A), NumberB = NumberOf(B);
  return NumberA && NumberB && *NumberA == *NumberB;
}

bool TParams::TNameLess::operator()(const std::string& A, const std::string& B) const {
  // This order also decides identity: names for which CompareText gives 0 are one parameter.
  return CompareText(A, B) < 0;
}

TParams::TParams() : FReg(std::make_unique<TKsRegistry>()) {
  // RegistryRoot is taken at construction; a later change of it does not reach this object. No
  // parameter exists until Load or Reset runs SetDefaults, which a base constructor cannot call in
  // a subclass.
  FReg->SetRootSection(RegistryRoot);
  FReg->SetSection("Params");
}

TParams::~TParams() = default;

TParams::TValueList::iterator TParams::IndexOfParam(const std::string& AName) {
  auto Found = FValueList.find(AName);
  if (Found == FValueList.end()) throw Exception("Параметр " + AName + " не найден");
  return Found;
}

TParams::TValueList::const_iterator TParams::IndexOfParam(const std::string& AName) const {
  // Casting const away is sound because the other overload only searches the map.
  return const_cast<TParams*>(this)->IndexOfParam(AName);
}

Variant TParams::GetValue(const std::string& AName) const { return IndexOfParam(AName)->second.value; }

void TParams::SetValue(const std::string& AName, const Variant& AValue) {
  auto Found = FValueList.find(AName);
  if (Found == FValueList.end()) {
    // Classified before the insertion, so a refused value leaves no entry behind.
    TParamType Type = ClassifyParamValue(AValue);
    Found = FValueList.emplace(AName, TParamData{AValue, Type, {}}).first;
  } else {
    TParamData& Data = Found->second;
    // The old value stays in its old form: a parameter holding 1 that is given "1" keeps the
    // integer.
    if (SameParamValue(Data.value, AValue)) return;
    // vType is left alone, so "5" given to an integer parameter is held as text but written as a
    // number.
    Data.value = AValue;
    // A copy: a listener may add or remove listeners while it runs.
    std::vector<TListenerHandle> Listeners = Data.listeners;
    // Listeners run before the write and already see the new value; one that raises prevents the
    // write.
    for (const TListenerHandle& Listener : Listeners) (*Listener)();
  }
  // Takes the entry as it stands after the listeners, including a value that one of them set.
  if (FMode == mdNormal) WriteParam(Found->first, Found->second);
}

void TParams::WriteParam(const std::string& AName, const TParamData& AData) {
  switch (AData.vType) {
    case tpInteger: FReg->WriteInteger(AName, VarToInt(AData.value)); break;
    case tpBool: FReg->WriteBool(AName, VarToBool(AData.value)); break;
    case tpString: FReg->WriteString(AName, VarToStr(AData.value)); break;
    case tpInt64: break;  // never declared: ClassifyParamValue refuses it
  }
}

Variant TParams::ReadParam(const std::string& AName, const TParamData& AData) {
  switch (AData.vType) {
    // The value held is converted to the declared type to serve as the default, so the result has
    // that type too.
    case tpInteger: return FReg->ReadInteger(AName, VarToInt(AData.value));
    case tpBool: return FReg->ReadBool(AName, VarToBool(AData.value));
    case tpString: return FReg->ReadString(AName, VarToStr(AData.value));
    case tpInt64: break;
  }
  return AData.value;
}

void TParams::Reset() {
  // Parameters declared earlier keep their entries, types and listeners, since SetDefaults goes
  // through SetValue.
  TModeGuard Guard(FMode, mdSetDefault);
  SetDefaults();
}

void TParams::Load() {
  Reset();
  // Everything is read before anything is replaced, so that a registry error leaves
  // the defaults rather than a mixture.
  std::vector<Variant> Values;
  for (auto& [Name, Data] : FValueList) Values.push_back(ReadParam(Name, Data));
  size_t Index = 0;
  // Both loops walk the same unchanged map in the same order, so the index pairs each value with
  // its parameter. Assigning directly bypasses SetValue and with it listeners and writes.
  for (auto& Entry : FValueList) Entry.second.value = std::move(Values[Index++]);
}

void TParams::addListener(const std::string& AName, const TListenerHandle& AListener) {
  std::vector<TListenerHandle>& Listeners = IndexOfParam(AName)->second.listeners;
  if (std::find(Listeners.begin(), Listeners.end(), AListener) == Listeners.end()) Listeners.push_back(AListener);
}

void TParams::removeListener(const std::string& AName, const TListenerHandle& AListener) {
  std::vector<TListenerHandle>& Listeners = IndexOfParam(AName)->second.listeners;
  // A handle that is not in the list changes nothing. One removed during a notification is still
  // called in that round, from the copy SetValue made.
  Listeners.erase(std::remove(Listeners.begin(), Listeners.end(), AListener), Listeners.end());
}
