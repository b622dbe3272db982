/*
 * Builds typed values, splits, joins and compares key paths, and gives a key its typed reads and
 * writes, all without touching the storage itself. The typed reads go through ReadValue to
 * FindValue, and the typed writes wrap their argument in a TRegValue and hand it to WriteValue.
 * The type checks therefore sit here, above whichever storage supplies those two methods. The
 * functions keep no state between calls.
 */
#include "Registry.h"

#include "SysExceptions.h"

TRegValue TRegValue::Dword(uint32_t AValue) {
  TRegValue Value;
  Value.Type = TRegDataType::rdInteger;
  Value.Integer = AValue;
  return Value;
}

TRegValue TRegValue::String(std::string AText) {
  TRegValue Value;
  Value.Type = TRegDataType::rdString;
  Value.Text = std::move(AText);
  return Value;
}

TRegValue TRegValue::ExpandString(std::string AText) {
  TRegValue Value = String(std::move(AText));
  Value.Type = TRegDataType::rdExpandString;
  return Value;
}

TRegValue TRegValue::Bytes(std::vector<uint8_t> AData) {
  TRegValue Value;
  Value.Type = TRegDataType::rdBinary;
  Value.Binary = std::move(AData);
  return Value;
}

TRegValue TRegValue::Other(uint32_t AType, std::vector<uint8_t> AData) {
  // A value built here with type 4 would report the same RegType as a Dword, yet compare unequal
  // to it and carry its number in Binary instead of Integer.
  if (AType >= static_cast<uint32_t>(TRegDataType::rdString) &&
      AType <= static_cast<uint32_t>(TRegDataType::rdInteger))
    throw ERegistryException("The registry type " + std::to_string(AType) +
                             " has a form of its own");
  TRegValue Value;
  // Type stays rdUnknown, which makes RegType answer with OtherType: 7 here gives 7, while a Dword
  // gives 4.
  Value.OtherType = AType;
  Value.Binary = std::move(AData);
  return Value;
}

uint32_t TRegValue::RegType() const {
  return Type == TRegDataType::rdUnknown ? OtherType : static_cast<uint32_t>(Type);
}

const char* RegHiveName(TRegHive AHive) {
  return AHive == TRegHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::vector<std::string> SplitKeyPath(const std::string& APath) {
  std::vector<std::string> Names;
  size_t Start = 0;
  // "\A\\B" gives A and B: the empty stretches at 0 and 3 are skipped, and the last name ends at
  // the size, 5, so Start becomes 6 and the loop stops.
  while (Start <= APath.size()) {
    size_t End = APath.find('\\', Start);
    if (End == std::string::npos) End = APath.size();
    if (End > Start) Names.push_back(APath.substr(Start, End - Start));
    Start = End + 1;
  }
  return Names;
}

std::string JoinKeyPath(const std::vector<std::string>& ANames) {
  std::string Path;
  for (const std::string& Name : ANames) Path += (Path.empty() ? "" : "\\") + Name;
  return Path;
}

// Whole names are compared, so "Software\Orvel2" is not below "Software\Orvel". An empty AKey, the
// top of the hive, has every path below it.
bool IsSameOrBelow(const std::vector<std::string>& ABelow, const std::vector<std::string>& AKey) {
  if (ABelow.size() < AKey.size()) return false;
  for (size_t I = 0; I < AKey.size(); ++I)
    if (FoldRegName(ABelow[I]) != FoldRegName(AKey[I])) return false;
  return true;
}

std::string FoldRegName(const std::string& AName) {
  std::string Folded = AName;
  // Bytes outside A to Z stay as they are, so UTF-8 sequences survive and the locale has no
  // influence.
  for (char& C : Folded)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Folded;
}

// ---- TRegistryKey ----

std::string TRegistryKey::FullName() const {
  return Path().empty() ? RegHiveName(FHive) : RegHiveName(FHive) + std::string("\\") + Path();
}

bool TRegistryKey::ValueExists(const std::string& AName) { return FindValue(AName).has_value(); }

TRegDataType TRegistryKey::GetDataType(const std::string& AName) {
  auto Value = FindValue(AName);
  // A value of another registry type also gives rdUnknown; ValueExists tells it from a missing
  // one.
  return Value ? Value->Type : TRegDataType::rdUnknown;
}

TRegValue TRegistryKey::ReadValue(const std::string& AName) {
  auto Value = FindValue(AName);
  if (!Value) throw ERegistryException("Failed to get data for '" + AName + "'");
  return *Value;
}

int32_t TRegistryKey::ReadInteger(const std::string& AName) {
  TRegValue Value = ReadValue(AName);
  if (Value.Type != TRegDataType::rdInteger)
    throw ERegistryException("Invalid data type for '" + AName + "'");
  // The DWORD's bits are reread as signed: 0xFFFFFFFF gives -1, which WriteInteger turns back into
  // 0xFFFFFFFF.
  return static_cast<int32_t>(Value.Integer);
}

std::string TRegistryKey::ReadString(const std::string& AName) {
  TRegValue Value = ReadValue(AName);
  if (Value.Type != TRegDataType::rdString && Value.Type != TRegDataType::rdExpandString)
    throw ERegistryException("Invalid data type for '" + AName + "'");
  // An expandable string comes back as stored, with its %NAME% parts not replaced.
  return Value.Text;
}

std::vector<uint8_t> TRegistryKey::ReadBinaryData(const std::string& AName) {
  TRegValue Value = ReadValue(AName);
  // Values of other registry types hold bytes too but are refused here; ReadValue gives them.
  if (Value.Type != TRegDataType::rdBinary)
    throw ERegistryException("Invalid data type for '" + AName + "'");
  return Value.Binary;
}

void TRegistryKey::RequireWritable(const std::string& AName) const {
  if (FReadOnly)
    throw ERegistryException("Failed to set data for '" + AName + "': the key " + FullName() +
                             " is open for reading only");
}

void TRegistryKey::WriteInteger(const std::string& AName, int32_t AValue) {
  WriteValue(AName, TRegValue::Dword(static_cast<uint32_t>(AValue)));
}

void TRegistryKey::WriteString(const std::string& AName, const std::string& AValue) {
  WriteValue(AName, TRegValue::String(AValue));
}

void TRegistryKey::WriteExpandString(const std::string& AName, const std::string& AValue) {
  WriteValue(AName, TRegValue::ExpandString(AValue));
}

void TRegistryKey::WriteBinaryData(const std::string& AName, const std::vector<uint8_t>& AData) {
  WriteValue(AName, TRegValue::Bytes(AData));
}

// Fetches the whole list of subkey names, so the cost grows with their number.
bool TRegistryKey::HasSubKeys() { return !GetKeyNames().empty(); }
