/*
 * Gives typed access to one registry key through a store bound to a hive (FReg) and at most one
 * open key (FKey). Reads go through OpenAndRequire or OpenAndFind, which reopen the key and then
 * look for the value; writes hand a lambda to Write, which opens the key, runs the lambda and
 * closes it. Changing the root, section or access kind only stores the new setting, which takes
 * effect at the next Open, while changing the hive replaces the store at once.
 */
#include "KsRegistry.h"

#include <cstring>
#include <vector>

#include "common/NSysUtils.h"
#include "platform/Registry.h"
#include "platform/SysExceptions.h"

namespace {

TRegHive HiveOf(TTypeSection ATypeSection) {
  return ATypeSection == tHKEY_LOCAL_MACHINE ? TRegHive::LocalMachine : TRegHive::CurrentUser;
}

// The store's own error for a value of the wrong type or size.
[[noreturn]] void RaiseDataTypeError(const std::string& AName) {
  throw ERegistryException("Invalid data type for '" + AName + "'");
}

// Closes the key at the end of a write, whether the write succeeded or not.
class TCloseGuard {
 public:
  // Close only resets a pointer, so the guard may also run while an exception unwinds or when the
  // key is closed already.
  explicit TCloseGuard(TKsRegistry& ARegistry) : FRegistry(ARegistry) {}
  ~TCloseGuard() { FRegistry.Close(); }
  TCloseGuard(const TCloseGuard&) = delete;
  TCloseGuard& operator=(const TCloseGuard&) = delete;

 private:
  TKsRegistry& FRegistry;
};

}  // namespace

// The hive must agree with the initial FTypeSection: SetTypeSection returns early when the kind is
// unchanged and would not correct a mismatch.
TKsRegistry::TKsRegistry() : FReg(std::make_unique<TRegistryStore>(TRegHive::CurrentUser)) {}

TKsRegistry::TKsRegistry(const std::string& ASection) : TKsRegistry() { FSection = ASection; }

std::unique_ptr<TKsRegistry> TKsRegistry::CreateSection(const std::string& ASection) {
  return std::make_unique<TKsRegistry>(ASection);
}

// Defined here because the header only forward-declares the store and key types, which unique_ptr
// must see complete to delete. FKey is declared after FReg, so the key is destroyed before its
// store.
TKsRegistry::~TKsRegistry() = default;

void TKsRegistry::SetSectionWithRules(const std::string& ASection) {
  if (ASection.empty()) return;
  // With the section cleared, KeyPath is the root section alone.
  FSection = SameText(ASection, "Empty") ? std::string() : ASection;
}

void TKsRegistry::SetRootSection(const std::string& ARootSection) {
  FRootSection = ARootSection;
  // KeyPath joins root and section without a separator: "\Software\Demo" and "Params" would
  // otherwise name "\Software\DemoParams". An empty root stays empty, so the section is then the
  // whole path.
  if (!FRootSection.empty() && FRootSection.back() != '\\') FRootSection += '\\';
}

void TKsRegistry::SetTypeSection(TTypeSection ATypeSection) {
  if (ATypeSection == FTypeSection) return;
  // The key came from the old store, so it is released before that store is replaced.
  Close();
  FTypeSection = ATypeSection;
  FReg = std::make_unique<TRegistryStore>(HiveOf(ATypeSection));
}

void TKsRegistry::SetTypeAccess(TTypeAccess ATypeAccess) { FTypeAccess = ATypeAccess; }

uint32_t TKsRegistry::AccessMask() const {
  switch (FTypeAccess) {
    case tKEY_READ: return KEY_READ;
    case tKEY_WRITE: return KEY_WRITE;
    default: return KEY_ALL_ACCESS;
  }
}

std::string TKsRegistry::RootName() const {
  return FReg->Hive() == TRegHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// The root section has to bring its own leading backslash, as the default does:
// "HKEY_CURRENT_USER" + "\Software\" + "Params".
std::string TKsRegistry::FullPath() const { return RootName() + FRootSection + FSection; }

void TKsRegistry::Open() {
  // Closing first means that a failed open leaves no key rather than the previous one.
  Close();
  // A key opened without the right to set values refuses writes; the store has no
  // separate right to read, so keys opened with KEY_WRITE can be read as well.
  constexpr uint32_t KEY_SET_VALUE = 0x0002;
  // KEY_READ (0x20019) lacks bit 0x0002 and gives a read-only key; KEY_WRITE (0x20006) and
  // KEY_ALL_ACCESS (0xF003F) contain it.
  bool ReadOnly = (AccessMask() & KEY_SET_VALUE) == 0;
  try {
    FKey = FReg->OpenKey(KeyPath(), true, ReadOnly);
  } catch (const Exception&) {
    // The store's reason is replaced by the message that names the section.
    FKey.reset();
  }
  // An exception from the store and a null key both end here, so callers meet a single error for a
  // failed open.
  if (!FKey) throw Exception("Impossible to open section in the registry, the path:  " + FullPath());
}

void TKsRegistry::Close() { FKey.reset(); }

bool TKsRegistry::ValueExists(const std::string& AName) {
  Open();
  return FKey->ValueExists(AName);
}

bool TKsRegistry::DeleteKey() {
  try {
    // Works on the path through the store and neither opens nor resets FKey.
    return FReg->DeleteKey(KeyPath());
  } catch (const Exception&) {
    return false;  // a key that cannot be deleted is reported by the result
  }
}

bool TKsRegistry::DeleteValue(const std::string& AName) {
  // Unlike the reads, this does not open the key. Call Open, ValueExists or a read first, with no
  // write in between, because each write closes the key.
  if (!FKey) return false;
  try {
    return FKey->DeleteValue(AName);
  } catch (const Exception&) {
    return false;  // a value that cannot be deleted is reported by the result
  }
}

void TKsRegistry::RequireValue(const std::string& AName) {
  // Needs an open key; OpenAndRequire opens it just before.
  if (!FKey->ValueExists(AName))
    throw Exception("Parameter " + AName + " not found in the registry, the path: " + FullPath());
}

bool TKsRegistry::OpenAndFind(const std::string& AName) {
  Open();
  return FKey->ValueExists(AName);
}

void TKsRegistry::OpenAndRequire(const std::string& AName) {
  Open();
  RequireValue(AName);
}

// Integers and Booleans: DWORD values.

int TKsRegistry::ReadInteger(const std::string& AName) {
  OpenAndRequire(AName);
  return FKey->ReadInteger(AName);
}

int TKsRegistry::ReadInteger(const std::string& AName, int ADefault) {
  // The condition is evaluated first, so FKey is open and the value known to exist before it is
  // read.
  return OpenAndFind(AName) ? FKey->ReadInteger(AName) : ADefault;
}

bool TKsRegistry::ReadBool(const std::string& AName) { return ReadInteger(AName) != 0; }

bool TKsRegistry::ReadBool(const std::string& AName, bool ADefault) {
  // Every number but 0 counts as true, so a stored 2 reads as true.
  return OpenAndFind(AName) ? FKey->ReadInteger(AName) != 0 : ADefault;
}

// Strings.

std::string TKsRegistry::ReadString(const std::string& AName) {
  OpenAndRequire(AName);
  return FKey->ReadString(AName);
}

std::string TKsRegistry::ReadString(const std::string& AName, const std::string& ADefault) {
  return OpenAndFind(AName) ? FKey->ReadString(AName) : ADefault;
}

// Floating point, dates, times and currency: 8-byte binary values of the key that is open.

double TKsRegistry::ReadDouble(const std::string& AName) {
  std::vector<uint8_t> Data = FKey->ReadBinaryData(AName);
  // The size is checked before the copy; a 4-byte value would otherwise be read past its end.
  if (Data.size() != sizeof(double)) RaiseDataTypeError(AName);
  double Value;
  // Copying the bytes avoids the alignment and aliasing rules that a pointer cast would break.
  std::memcpy(&Value, Data.data(), sizeof Value);
  return Value;
}

int64_t TKsRegistry::ReadInt64(const std::string& AName) {
  std::vector<uint8_t> Data = FKey->ReadBinaryData(AName);
  if (Data.size() != sizeof(int64_t)) RaiseDataTypeError(AName);
  int64_t Value;
  std::memcpy(&Value, Data.data(), sizeof Value);
  return Value;
}

double TKsRegistry::ReadFloat(const std::string& AName) {
  OpenAndRequire(AName);
  return ReadDouble(AName);
}

double TKsRegistry::ReadFloat(const std::string& AName, double ADefault) {
  return OpenAndFind(AName) ? ReadDouble(AName) : ADefault;
}

// Dates, times and date-times share the form of ReadFloat; nothing here trims a time part from a
// date or a date from a time.
TDateTime TKsRegistry::ReadDate(const std::string& AName) { return ReadFloat(AName); }
TDateTime TKsRegistry::ReadDate(const std::string& AName, TDateTime ADefault) { return ReadFloat(AName, ADefault); }
TDateTime TKsRegistry::ReadTime(const std::string& AName) { return ReadFloat(AName); }
TDateTime TKsRegistry::ReadTime(const std::string& AName, TDateTime ADefault) { return ReadFloat(AName, ADefault); }
TDateTime TKsRegistry::ReadDateTime(const std::string& AName) { return ReadFloat(AName); }
TDateTime TKsRegistry::ReadDateTime(const std::string& AName, TDateTime ADefault) {
  return ReadFloat(AName, ADefault);
}

TCurrency TKsRegistry::ReadCurrency(const std::string& AName) {
  OpenAndRequire(AName);
  // The stored integer becomes Units directly, with no floating-point step that could round:
  // 125000 is read as 12.5.
  return TCurrency{ReadInt64(AName)};
}

TCurrency TKsRegistry::ReadCurrency(const std::string& AName, TCurrency ADefault) {
  return OpenAndFind(AName) ? TCurrency{ReadInt64(AName)} : ADefault;
}

int TKsRegistry::ReadBinaryData(const std::string& AName, void* ABuffer, int ABufSize) {
  OpenAndRequire(AName);
  std::vector<uint8_t> Data = FKey->ReadBinaryData(AName);
  // The negative test comes first because the cast would turn -1 into a huge limit.
  if (ABufSize < 0 || Data.size() > static_cast<size_t>(ABufSize)) RaiseDataTypeError(AName);
  // An empty vector may have a null data pointer, which memcpy must not receive even for zero
  // bytes; the buffer then stays untouched.
  if (!Data.empty()) std::memcpy(ABuffer, Data.data(), Data.size());
  return static_cast<int>(Data.size());
}

// Writes.

template <typename TWrite>
void TKsRegistry::Write(TWrite AWrite) {
  Open();
  // Made after Open: when Open raises, there is no key left to close.
  TCloseGuard Guard(*this);
  AWrite(*FKey);
}

void TKsRegistry::WriteInteger(const std::string& AName, int AValue) {
  Write([&](TRegistryKey& AKey) { AKey.WriteInteger(AName, AValue); });
}

// Stored as 1 or 0, which ReadBool turns back by testing for non-zero.
void TKsRegistry::WriteBool(const std::string& AName, bool AValue) { WriteInteger(AName, AValue ? 1 : 0); }

void TKsRegistry::WriteString(const std::string& AName, const std::string& AValue) {
  Write([&](TRegistryKey& AKey) { AKey.WriteString(AName, AValue); });
}

void TKsRegistry::WriteExpandString(const std::string& AName, const std::string& AValue) {
  Write([&](TRegistryKey& AKey) { AKey.WriteExpandString(AName, AValue); });
}

void TKsRegistry::WriteBytes(const std::string& AName, const void* ABuffer, size_t ASize) {
  const uint8_t* Bytes = static_cast<const uint8_t*>(ABuffer);
  std::vector<uint8_t> Data(Bytes, Bytes + ASize);
  Write([&](TRegistryKey& AKey) { AKey.WriteBinaryData(AName, Data); });
}

// Stores the eight bytes of the double as they lie in memory, the size that ReadDouble insists on.
void TKsRegistry::WriteFloat(const std::string& AName, double AValue) { WriteBytes(AName, &AValue, sizeof AValue); }
void TKsRegistry::WriteDate(const std::string& AName, TDateTime AValue) { WriteFloat(AName, AValue); }
void TKsRegistry::WriteTime(const std::string& AName, TDateTime AValue) { WriteFloat(AName, AValue); }
void TKsRegistry::WriteDateTime(const std::string& AName, TDateTime AValue) { WriteFloat(AName, AValue); }

void TKsRegistry::WriteCurrency(const std::string& AName, TCurrency AValue) {
  WriteBytes(AName, &AValue.Units, sizeof AValue.Units);
}

void TKsRegistry::WriteBinaryData(const std::string& AName, const void* ABuffer, int ABufSize) {
  // A size of zero or less writes an empty value and never reads the buffer; casting a negative
  // size would give a huge length.
  WriteBytes(AName, ABuffer, ABufSize > 0 ? static_cast<size_t>(ABufSize) : 0);
}
