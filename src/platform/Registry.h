// The registry: two hives (current user, local machine) of keys that hold typed
// values, kept on POSIX in one SQLite database per hive. TRegistryStore opens the
// keys of one hive and copies or deletes key trees; TRegistryKey reads and writes the
// values of one key. A store owns one database connection, which the keys it opened
// share (they stay usable after the store is gone); a store and its keys are used by
// one thread at a time, and each thread that needs the registry makes its own store.
// Several processes may use the same hive at once: each write is its own transaction,
// writers queue for the lock (up to 10 seconds), and readers see committed data only.
//
// Key paths are backslash paths from the top of the hive ("Software\Orvel\Updater");
// a leading, a trailing or a doubled backslash adds nothing, and "" or "\" is the top.
// Key names and value names are compared without regard to ASCII case; a key keeps
// the spelling it was created with, a value the spelling it was first written with.
// The empty value name is the key's default value. Failures raise ERegistryException.
//
// Databases: the current user's in $XDG_CONFIG_HOME/Orvel/registry.db (default
// ~/.config), created with its folder on the first write, readable by the owner only;
// the machine's in /etc/Orvel/registry.db, or in the file that the environment
// variable UPDATER_HKLM_DB names (tests, and machines without a writable /etc),
// readable by every user, who may also read it while its owner writes: its log files
// (registry.db-wal, registry.db-shm) stay beside it and must not be deleted. Reads
// never create a database; a missing one reads as an empty hive. The format version
// is kept in the database (PRAGMA user_version); a newer one is refused.
//
// On Windows the hives are the system's own registry (HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE): there are no database files, and the registry has no
// transactions, so Transaction and ReadTransaction only run the work and each write
// stands alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TRegistryDb;

enum class TRegHive { CurrentUser, LocalMachine };

// The value types that the program reads and writes, numbered as in Windows (REG_SZ,
// REG_EXPAND_SZ, REG_BINARY, REG_DWORD). Values of every other registry type
// (REG_NONE, REG_MULTI_SZ, REG_QWORD, ...) are kept as their type number and bytes;
// their TRegDataType is rdUnknown.
enum class TRegDataType {
  rdUnknown = 0,
  rdString = 1,
  rdExpandString = 2,
  rdBinary = 3,
  rdInteger = 4
};

// A typed value: Integer for rdInteger (a DWORD), Text for the two string types
// (UTF-8), Binary for rdBinary and for a value of another registry type, whose
// Windows type number is OtherType (multi-strings and 64-bit numbers as their
// UTF-16LE and little-endian bytes, as the registry holds them).
struct TRegValue {
  TRegDataType Type = TRegDataType::rdUnknown;
  uint32_t Integer = 0;
  std::string Text;
  std::vector<uint8_t> Binary;
  uint32_t OtherType = 0;

  static TRegValue Dword(uint32_t AValue);
  static TRegValue String(std::string AText);
  static TRegValue ExpandString(std::string AText);
  static TRegValue Bytes(std::vector<uint8_t> AData);
  // A value of a type other than the four above (REG_NONE = 0, REG_MULTI_SZ = 7,
  // REG_QWORD = 11, ...). Raises ERegistryException for the types 1 to 4, which have
  // their own forms.
  static TRegValue Other(uint32_t AType, std::vector<uint8_t> AData);
  // The Windows type number: Type for the four types above, else OtherType.
  uint32_t RegType() const;
  bool operator==(const TRegValue&) const = default;
};

// A key with all its values and subkeys, as read in one transaction.
struct TRegTree {
  std::string Name;  // the key's own name (its stored spelling); empty at the top
  std::vector<std::pair<std::string, TRegValue>> Values;  // sorted by name, case ignored
  std::vector<TRegTree> SubKeys;                          // sorted by name, case ignored
  bool operator==(const TRegTree&) const = default;
};

// The environment variable that moves the machine's hive to another file.
constexpr const char* HklmDatabaseVariable = "UPDATER_HKLM_DB";

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* RegHiveName(TRegHive AHive);
// The database file of the hive, from the environment as described above.
std::string RegistryDatabasePath(TRegHive AHive);
// The names of a key path, empty ones (from leading, trailing or doubled
// backslashes) left out.
std::vector<std::string> SplitKeyPath(const std::string& APath);
// The names joined by single backslashes.
std::string JoinKeyPath(const std::vector<std::string>& ANames);
// Whether the key path ABelow is AKey itself or lies below it (names compared
// without regard to ASCII case).
bool IsSameOrBelow(const std::vector<std::string>& ABelow, const std::vector<std::string>& AKey);
// ASCII lower case: the form in which names are compared.
std::string FoldRegName(const std::string& AName);
// A hive database that SQLite finds damaged (IsDamagedDatabase: no database at all,
// or one that fails its quick check) is moved aside with its log files, to
// "<file>.corrupt-<yyyymmdd>-<hhmmss>" (local time; "-2", "-3", ... added when that
// name is taken), and a new empty database is made in its place. Gives the new
// name of the damaged file, or "" when the database was sound or missing (then
// nothing changes). A file that cannot be checked, moved or made anew raises
// ERegistryException and is left as it is.
std::string SetAsideDamagedDatabase(TRegHive AHive, const std::string& ADatabasePath);

// An open key. Reads of a key that was deleted after it was opened find nothing;
// writes to it raise.
class TRegistryKey {
 public:
  TRegHive Hive() const { return FHive; }
  // The path in its stored spelling, without leading or trailing backslash. (The
  // system's registry opens keys without regard to case and keeps no spelling with
  // them: on Windows it is looked up on the first call, not at every opening.)
  const std::string& Path() const;
  // The hive name and the path: HKEY_CURRENT_USER\Software\Orvel.
  std::string FullName() const;
  bool ReadOnly() const { return FReadOnly; }

  bool ValueExists(const std::string& AName);
  // The stored type, rdUnknown when there is no such value.
  TRegDataType GetDataType(const std::string& AName);
  std::optional<TRegValue> FindValue(const std::string& AName);
  // The value; raises "Failed to get data for '<name>'" when there is none.
  TRegValue ReadValue(const std::string& AName);
  // Typed reads: raise "Invalid data type for '<name>'" when the stored type differs
  // (ReadString accepts both string types) and as ReadValue when there is no value.
  int32_t ReadInteger(const std::string& AName);
  std::string ReadString(const std::string& AName);
  std::vector<uint8_t> ReadBinaryData(const std::string& AName);

  // Writes replace a value of any type under the name. They raise "Failed to set data
  // for '<name>'" through a key opened for reading, and when the database refuses.
  void WriteValue(const std::string& AName, const TRegValue& AValue);
  void WriteInteger(const std::string& AName, int32_t AValue);
  void WriteString(const std::string& AName, const std::string& AValue);
  void WriteExpandString(const std::string& AName, const std::string& AValue);
  void WriteBinaryData(const std::string& AName, const std::vector<uint8_t>& AData);
  // False when there is no such value; raises like the writes.
  bool DeleteValue(const std::string& AName);

  // Names in their stored spelling, sorted without regard to case.
  std::vector<std::string> GetValueNames();
  std::vector<std::string> GetKeyNames();
  bool HasSubKeys();

 private:
  friend class TRegistryStore;  // the only maker of keys
  void RequireWritable(const std::string& AName) const;
#ifdef _WIN32
  // The open key of the system's registry (an HKEY), closed with the last copy.
  TRegistryKey(std::shared_ptr<void> AHandle, TRegHive AHive, std::string APath, bool AReadOnly);
  std::shared_ptr<void> FHandle;
  mutable std::optional<std::string> FStoredPath;  // FPath as stored, once looked up
#else
  TRegistryKey(std::shared_ptr<TRegistryDb> ADb, TRegHive AHive, std::string APath, int64_t AId,
               bool AReadOnly);
  void RequireAlive();

  std::shared_ptr<TRegistryDb> FDb;
  int64_t FId;
#endif
  TRegHive FHive;
  std::string FPath;  // as opened (on Windows possibly in another case)
  bool FReadOnly;
};

class TRegistryStore {
 public:
  // The hive in its usual database (RegistryDatabasePath).
  explicit TRegistryStore(TRegHive AHive);
  // The hive in the given database file.
  TRegistryStore(TRegHive AHive, const std::string& ADatabasePath);
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;
  TRegistryStore(TRegistryStore&&) = default;
  TRegistryStore& operator=(TRegistryStore&&) = default;

  TRegHive Hive() const { return FHive; }
  const std::string& DatabasePath() const;

  // Opens the key. With ACreate a missing key is created with its missing parents
  // (also when AReadOnly: the handle then only refuses value writes); without it a
  // missing key gives nullptr. Reads never create the database file.
  std::unique_ptr<TRegistryKey> OpenKey(const std::string& APath, bool ACreate, bool AReadOnly);
  bool KeyExists(const std::string& APath);
  // Deletes the key with all its values and subkeys; false when it does not exist.
  // The top of the hive cannot be deleted.
  bool DeleteKey(const std::string& APath);
  // Copies every value and subkey of ASource into ATarget (created when missing;
  // values of the same name are replaced, other contents stay) in one transaction:
  // all or nothing. False when the source does not exist. ATarget may not be
  // ASource or lie below it.
  bool CopyKey(const std::string& ASource, const std::string& ATarget);
  // The key with everything below it, read in one transaction; nullopt when missing.
  std::optional<TRegTree> ReadTree(const std::string& APath);
  // Creates the key and merges the tree into it (as CopyKey), in one transaction.
  void WriteTree(const std::string& APath, const TRegTree& ATree);

  // Runs AWork as one write transaction: what it changes through this store and its
  // keys is committed together, or not at all when AWork raises (the error passes on).
  void Transaction(const std::function<void()>& AWork);
  // Runs AWork in one read transaction: everything it reads comes from one state of
  // the database. Writes inside it raise (once the database exists).
  void ReadTransaction(const std::function<void()>& AWork);

 private:
  // The key's id; AStoredNames receives the stored spelling of each name.
  std::optional<int64_t> FindKey(const std::vector<std::string>& ANames,
                                 std::vector<std::string>* AStoredNames = nullptr);
  // Creates the key and its missing parents (in a write transaction of its own).
  int64_t CreateKey(const std::vector<std::string>& ANames,
                    std::vector<std::string>* AStoredNames = nullptr);

  TRegHive FHive;
#ifndef _WIN32
  std::shared_ptr<TRegistryDb> FDb;
#endif
};
