/*
 * Implements registry keys and stores on the Windows registry, with UTF-8 names and texts outside
 * and UTF-16 inside. A store opens paths below its hive's root and wraps the handle in a key
 * object, whose last reference closes it. Single values go through QueryValue and SetValue, and
 * whole trees through recursive helpers built on the same two. A missing key or value is reported
 * as an empty result or false, while other system errors become ERegistryException with the
 * system's message. Work on several values is not atomic, so a failure can leave part of it done.
 */
#include <windows.h>

#include "Registry.h"

#include <algorithm>

#include "SysExceptions.h"
#include "WideText.h"

namespace {

// Any hive other than LocalMachine gives the current user's root. These handles are predefined by
// the system and are passed on bare, not wrapped by Own.
HKEY RootKey(TRegHive AHive) { return AHive == TRegHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Only borrows the handle: the shared pointer has to outlive the use of the result.
HKEY KeyOf(const std::shared_ptr<void>& AHandle) { return static_cast<HKEY>(AHandle.get()); }

// A shared_ptr runs its deleter even for a null pointer, so callers must pass an open key.
// StoredPath tests for null first, and WriteKeyTree creates its key, which yields a key or throws.
std::shared_ptr<void> Own(HKEY AKey) {
  return std::shared_ptr<void>(AKey, [](void* AOpen) { RegCloseKey(static_cast<HKEY>(AOpen)); });
}

std::string SystemText(LSTATUS ACode) {
  wchar_t* Text = nullptr;
  // The system allocates the text, hence LocalFree below. Inserts are ignored because no arguments
  // are supplied for placeholders such as %1. When there is no message, Text stays null and code 5
  // would read "Windows error 5".
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(ACode), 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string Result = Text ? WideToUtf8(Text) : "Windows error " + std::to_string(ACode);
  LocalFree(Text);
  while (!Result.empty() && (Result.back() == '\n' || Result.back() == '\r' || Result.back() == ' ')) Result.pop_back();
  return Result;
}

[[noreturn]] void Raise(const std::string& AWhat, LSTATUS ACode) {
  throw ERegistryException(AWhat + ": " + SystemText(ACode));
}

// Opens a key below the root; nullptr when it does not exist. A key opened for
// writing where the user may only read is opened for reading: its writes then fail
// as writes, like those of a hive the user cannot write.
HKEY OpenSubKey(HKEY ARoot, const std::wstring& APath, bool ACreate, bool AReadOnly) {
  HKEY Key = nullptr;
  REGSAM Access = AReadOnly ? KEY_READ : KEY_READ | KEY_WRITE;
  LSTATUS Code = ACreate ? RegCreateKeyExW(ARoot, APath.c_str(), 0, nullptr, 0, Access, nullptr, &Key, nullptr)
                         : RegOpenKeyExW(ARoot, APath.c_str(), 0, Access, &Key);
  // The second try can succeed even with ACreate, because RegCreateKeyExW opens a key that already
  // exists. Creating a new one still fails and is raised below.
  if (Code == ERROR_ACCESS_DENIED && !AReadOnly) {
    Code = ACreate ? RegCreateKeyExW(ARoot, APath.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &Key, nullptr)
                   : RegOpenKeyExW(ARoot, APath.c_str(), 0, KEY_READ, &Key);
  }
  // Absence is an ordinary answer only when nothing was to be created; callers that pass ACreate
  // get a key or an exception.
  if (Code == ERROR_FILE_NOT_FOUND && !ACreate) return nullptr;
  if (Code != ERROR_SUCCESS) Raise("Cannot open the registry key " + WideToUtf8(APath), Code);
  return Key;
}

// A text value's UTF-16 units without the terminating zero that the writes add, so
// that a text with zeros of its own (at its end too) reads back as it was written.
std::string TextOf(const std::vector<uint8_t>& AData) {
  // The size is in bytes, and an odd last byte is dropped: 7 bytes give 3 units.
  std::wstring Text(reinterpret_cast<const wchar_t*>(AData.data()), AData.size() / sizeof(wchar_t));
  if (!Text.empty() && Text.back() == L'\0') Text.pop_back();
  return WideToUtf8(Text);
}

// Reads a value of any size and sorts it by its registry type; nothing is returned when the value
// or its key is gone.
std::optional<TRegValue> QueryValue(HKEY AKey, const std::string& AName) {
  std::wstring Name = Utf8ToWide(AName);
  std::vector<uint8_t> Data;
  DWORD Type = 0;
  LSTATUS Code;
  for (;;) {
    // The first pass has no buffer and only learns the size, say 10 bytes; the second reads them.
    // If the value has grown to 14 by then, ERROR_MORE_DATA brings the new size and a third pass
    // follows. An empty value is finished after the first pass.
    DWORD Size = static_cast<DWORD>(Data.size());
    Code = RegQueryValueExW(AKey, Name.c_str(), nullptr, &Type, Data.empty() ? nullptr : Data.data(), &Size);
    if (Code == ERROR_MORE_DATA || (Code == ERROR_SUCCESS && Data.empty() && Size > 0)) {
      Data.resize(Size);
      continue;  // the value may have grown between the two calls
    }
    // Cuts the buffer to what was read, as the value may also have shrunk between the calls.
    Data.resize(Code == ERROR_SUCCESS ? Size : 0);
    break;
  }
  if (Code == ERROR_FILE_NOT_FOUND || Code == ERROR_KEY_DELETED) return std::nullopt;
  if (Code != ERROR_SUCCESS) Raise("Failed to get data for '" + AName + "'", Code);
  switch (Type) {
    case REG_DWORD: {
      // Starts at zero so that short data leaves the upper bytes clear: the two bytes 34 12 (hex)
      // give 0x1234. Data beyond four bytes is ignored.
      uint32_t Number = 0;
      std::copy_n(Data.begin(), std::min<size_t>(Data.size(), sizeof Number), reinterpret_cast<uint8_t*>(&Number));
      return TRegValue::Dword(Number);
    }
    case REG_SZ:
      return TRegValue::String(TextOf(Data));
    case REG_EXPAND_SZ:
      return TRegValue::ExpandString(TextOf(Data));
    case REG_BINARY:
      return TRegValue::Bytes(std::move(Data));
    default:  // a type that the program does not read (multi-string, 64-bit, ...)
      return TRegValue::Other(Type, std::move(Data));
  }
}

// Returns the system's code instead of throwing, so that the callers can raise it with the value's
// name.
LSTATUS SetValue(HKEY AKey, const std::string& AName, const TRegValue& AValue) {
  std::wstring Name = Utf8ToWide(AName);
  switch (AValue.Type) {
    case TRegDataType::rdInteger:
      return RegSetValueExW(AKey, Name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&AValue.Integer),
                            sizeof AValue.Integer);
    case TRegDataType::rdString:
    case TRegDataType::rdExpandString: {
      std::wstring Text = Utf8ToWide(AValue.Text);
      DWORD Type = AValue.Type == TRegDataType::rdString ? REG_SZ : REG_EXPAND_SZ;
      // The size counts bytes and includes the terminating zero: "ab" is stored as (2 + 1) * 2 = 6
      // bytes. TextOf takes that one zero off again.
      return RegSetValueExW(AKey, Name.c_str(), 0, Type, reinterpret_cast<const BYTE*>(Text.c_str()),
                            static_cast<DWORD>((Text.size() + 1) * sizeof(wchar_t)));
    }
    case TRegDataType::rdBinary:
      return RegSetValueExW(AKey, Name.c_str(), 0, REG_BINARY, AValue.Binary.data(),
                            static_cast<DWORD>(AValue.Binary.size()));
    case TRegDataType::rdUnknown:
      break;
  }
  // A type without a case of its own is written as raw bytes under the type number the value
  // carries, with no conversion.
  return RegSetValueExW(AKey, Name.c_str(), 0, AValue.OtherType, AValue.Binary.data(),
                        static_cast<DWORD>(AValue.Binary.size()));
}

bool FoldedLess(const std::string& A, const std::string& B) { return FoldRegName(A) < FoldRegName(B); }

// The names of the key's values (AValues) or subkeys, sorted without regard to case.
std::vector<std::string> EnumNames(HKEY AKey, bool AValues) {
  std::vector<std::string> Names;
  std::vector<wchar_t> Buffer(16384);  // the longest name the registry allows, and more
  for (DWORD Index = 0;; ++Index) {
    // The call overwrites Length with the name's length, so it must be set back to the full
    // capacity in each round.
    DWORD Length = static_cast<DWORD>(Buffer.size());
    LSTATUS Code = AValues ? RegEnumValueW(AKey, Index, Buffer.data(), &Length, nullptr, nullptr, nullptr, nullptr)
                           : RegEnumKeyExW(AKey, Index, Buffer.data(), &Length, nullptr, nullptr, nullptr, nullptr);
    // A key deleted during the listing ends it with the names found so far, not with an error.
    if (Code == ERROR_NO_MORE_ITEMS || Code == ERROR_KEY_DELETED) break;
    if (Code != ERROR_SUCCESS) Raise("Cannot list the registry key", Code);
    Names.push_back(WideToUtf8(std::wstring(Buffer.data(), Length)));
  }
  // Sorting waits until the end because the system's index, not the order of Names, drives the
  // loop.
  std::sort(Names.begin(), Names.end(), FoldedLess);
  return Names;
}

// The path of an existing key in the spelling it was created with (the registry
// opens keys without regard to case): each name as the subkeys of its parent spell
// it; a name that is no longer there stays as given.
std::string StoredPath(HKEY ARoot, const std::vector<std::string>& ANames) {
  // Walks down from the root one name at a time. With a stored key Software\Vendor, the path
  // software\VENDOR comes back as Software\Vendor.
  std::vector<std::string> Stored;
  std::shared_ptr<void> Open;
  HKEY Current = ARoot;
  for (const std::string& Name : ANames) {
    Stored.push_back(Name);
    // After a name that could not be opened, the remaining ones are copied as given, which keeps
    // the path's length.
    if (!Current) continue;
    for (const std::string& SubKey : EnumNames(Current, false))
      if (FoldRegName(SubKey) == FoldRegName(Name)) {
        Stored.back() = SubKey;
        break;
      }
    HKEY Next = OpenSubKey(Current, Utf8ToWide(Stored.back()), false, true);
    // Open still holds the parent while Next is opened from it; this assignment then closes the
    // parent. Closing it earlier would leave Current invalid for the call above.
    Open = Next ? Own(Next) : nullptr;
    Current = Next;
  }
  return JoinKeyPath(Stored);
}

// Reads values first, then descends into the subkeys. A value or subkey that vanishes after its
// name was listed is left out. The returned tree has no name of its own: the caller fills it in.
TRegTree ReadKeyTree(HKEY AKey) {
  TRegTree Tree;
  for (const std::string& Name : EnumNames(AKey, true))
    if (auto Value = QueryValue(AKey, Name)) Tree.Values.emplace_back(Name, std::move(*Value));
  for (const std::string& Name : EnumNames(AKey, false)) {
    HKEY Sub = OpenSubKey(AKey, Utf8ToWide(Name), false, true);
    if (!Sub) continue;  // deleted meanwhile
    // Keeps Sub open during the recursion and closes it even when a deeper read throws.
    std::shared_ptr<void> Owned = Own(Sub);
    TRegTree SubTree = ReadKeyTree(Sub);
    SubTree.Name = Name;
    Tree.SubKeys.push_back(std::move(SubTree));
  }
  return Tree;
}

// Merges into the key: values and subkeys that ATree does not mention stay. ATree's own name is
// not used, since AKey already stands for it. An exception leaves the earlier writes in place.
void WriteKeyTree(HKEY AKey, const TRegTree& ATree) {
  for (const auto& [Name, Value] : ATree.Values)
    if (LSTATUS Code = SetValue(AKey, Name, Value); Code != ERROR_SUCCESS)
      Raise("Failed to set data for '" + Name + "'", Code);
  for (const TRegTree& Sub : ATree.SubKeys) {
    std::shared_ptr<void> Owned = Own(OpenSubKey(AKey, Utf8ToWide(Sub.Name), true, false));
    WriteKeyTree(KeyOf(Owned), Sub);
  }
}
}  // namespace

// Empty for every hive, as there is no database file to name.
std::string RegistryDatabasePath(TRegHive) { return ""; }

// The system's registry is never set aside: there is no database file.
std::string SetAsideDamagedDatabase(TRegHive, const std::string&) { return ""; }

// ---- TRegistryKey ----

TRegistryKey::TRegistryKey(std::shared_ptr<void> AHandle, TRegHive AHive, std::string APath, bool AReadOnly)
    : FHandle(std::move(AHandle)), FHive(AHive), FPath(std::move(APath)), FReadOnly(AReadOnly) {}

// The walk from the root is made on the first call only, and its result is kept. A later change of
// the key's spelling is therefore not noticed by this object.
const std::string& TRegistryKey::Path() const {
  if (!FStoredPath) FStoredPath = StoredPath(RootKey(FHive), SplitKeyPath(FPath));
  return *FStoredPath;
}

std::optional<TRegValue> TRegistryKey::FindValue(const std::string& AName) {
  return QueryValue(KeyOf(FHandle), AName);
}

void TRegistryKey::WriteValue(const std::string& AName, const TRegValue& AValue) {
  // Comes before the system call, so a refusal here leaves the value untouched.
  RequireWritable(AName);
  if (LSTATUS Code = SetValue(KeyOf(FHandle), AName, AValue); Code != ERROR_SUCCESS)
    Raise("Failed to set data for '" + AName + "'", Code);
}

bool TRegistryKey::DeleteValue(const std::string& AName) {
  RequireWritable(AName);
  LSTATUS Code = RegDeleteValueW(KeyOf(FHandle), Utf8ToWide(AName).c_str());
  // A value that is already absent is not an error; the caller learns from false that nothing was
  // deleted.
  if (Code == ERROR_FILE_NOT_FOUND) return false;
  if (Code != ERROR_SUCCESS) Raise("Failed to delete '" + AName + "'", Code);
  return true;
}

std::vector<std::string> TRegistryKey::GetValueNames() { return EnumNames(KeyOf(FHandle), true); }

std::vector<std::string> TRegistryKey::GetKeyNames() { return EnumNames(KeyOf(FHandle), false); }

// ---- TRegistryStore ----

TRegistryStore::TRegistryStore(TRegHive AHive) : FHive(AHive) {}

// Accepts a database path only when it is empty, so a caller that expects a file-based store fails
// at once.
TRegistryStore::TRegistryStore(TRegHive AHive, const std::string& ADatabasePath) : FHive(AHive) {
  if (!ADatabasePath.empty())
    throw ERegistryException("The Windows registry has no database file: " + ADatabasePath);
}

const std::string& TRegistryStore::DatabasePath() const {
  // Static because the method returns a reference, which must stay valid after the call.
  static const std::string None;
  return None;
}

std::unique_ptr<TRegistryKey> TRegistryStore::OpenKey(const std::string& APath, bool ACreate, bool AReadOnly) {
  // The same rebuilt text is opened and remembered in the key, so both agree.
  std::string Path = JoinKeyPath(SplitKeyPath(APath));
  HKEY Key = OpenSubKey(RootKey(FHive), Utf8ToWide(Path), ACreate, AReadOnly);
  if (!Key) return nullptr;
  // The key records the access that was asked for, even if OpenSubKey had to fall back to reading.
  return std::unique_ptr<TRegistryKey>(new TRegistryKey(Own(Key), FHive, Path, AReadOnly));
}

// False means only that the key is absent; a key that exists but may not be read raises an
// exception.
bool TRegistryStore::KeyExists(const std::string& APath) { return OpenKey(APath, false, true) != nullptr; }

bool TRegistryStore::DeleteKey(const std::string& APath) {
  std::vector<std::string> Names = SplitKeyPath(APath);
  // Without names the path means the hive itself, so it is refused before the system is called.
  if (Names.empty())
    throw ERegistryException(std::string("The top of the hive ") + RegHiveName(FHive) + " cannot be deleted");
  LSTATUS Code = RegDeleteTreeW(RootKey(FHive), Utf8ToWide(JoinKeyPath(Names)).c_str());
  if (Code == ERROR_FILE_NOT_FOUND) return false;
  if (Code != ERROR_SUCCESS) Raise("Cannot delete the registry key " + JoinKeyPath(Names), Code);
  return true;
}

bool TRegistryStore::CopyKey(const std::string& ASource, const std::string& ATarget) {
  std::vector<std::string> Source = SplitKeyPath(ASource);
  std::vector<std::string> Target = SplitKeyPath(ATarget);
  // Checked before a key is opened: a copy from A to A\B would otherwise put the target inside the
  // tree being copied.
  if (IsSameOrBelow(Target, Source))
    throw ERegistryException("Cannot copy the registry key " + JoinKeyPath(Source) + " into itself");
  // The source comes first, so that a missing one returns false without having created the target.
  std::unique_ptr<TRegistryKey> From = OpenKey(ASource, false, true);
  if (!From) return false;
  std::unique_ptr<TRegistryKey> To = OpenKey(ATarget, true, false);
  // A null subkey name means the whole content of the source key; both key objects stay alive
  // until the copy is done.
  LSTATUS Code = RegCopyTreeW(KeyOf(From->FHandle), nullptr, KeyOf(To->FHandle));
  if (Code != ERROR_SUCCESS) Raise("Cannot copy the registry key " + JoinKeyPath(Source), Code);
  return true;
}

std::optional<TRegTree> TRegistryStore::ReadTree(const std::string& APath) {
  std::unique_ptr<TRegistryKey> Key = OpenKey(APath, false, true);
  if (!Key) return std::nullopt;
  TRegTree Tree = ReadKeyTree(KeyOf(Key->FHandle));
  // The name comes from the stored spelling, not from APath. The hive's top has no names and gives
  // an empty one.
  std::vector<std::string> Names = SplitKeyPath(Key->Path());
  Tree.Name = Names.empty() ? std::string() : Names.back();
  return Tree;
}

void TRegistryStore::WriteTree(const std::string& APath, const TRegTree& ATree) {
  // The temporary key object lives to the end of this full expression, so its handle stays open
  // for the whole recursive write.
  WriteKeyTree(KeyOf(OpenKey(APath, true, false)->FHandle), ATree);
}

// The registry has no transactions: each write stands alone.
void TRegistryStore::Transaction(const std::function<void()>& AWork) { AWork(); }

// Gives no snapshot: another program's changes can show up between two reads inside AWork.
void TRegistryStore::ReadTransaction(const std::function<void()>& AWork) { AWork(); }
