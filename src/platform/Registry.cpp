/*
 * Keeps each registry hive in a SQLite database and offers it as a tree of keys and values. A
 * store splits a path into names and walks them from the root id down to the id of one key; a
 * TRegistryKey then works by that id and shares the store's database object, which therefore
 * outlives the store while a key is held. A null Reader is treated as an empty hive, so reading
 * does not fail for lack of a database. Changes run in a write transaction that counts only once
 * Commit is reached. Methods call each other inside open transactions, so TSqlTransaction has to
 * allow nesting.
 */
#include "Registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "OSError.h"
#include "Paths.h"
#include "RegistryDb.h"
#include "RegistryRows.h"
#include "SysExceptions.h"

namespace {

std::string EnvOr(const char* AName, const std::string& ADefault) {
  const char* Value = std::getenv(AName);
  return (Value && *Value) ? std::string(Value) : ADefault;
}

// Uses lstat so that a dangling link also counts as a taken name; the rename that follows would
// replace it.
bool PathExists(const std::string& APath) {
  struct stat St {};
  return lstat(APath.c_str(), &St) == 0;
}

// "<file>.corrupt-<yyyymmdd>-<hhmmss>", made unique with "-2", "-3", ...
std::string CorruptName(const std::string& APath) {
  std::time_t Now = std::time(nullptr);
  std::tm Local {};
  localtime_r(&Now, &Local);
  char Stamp[32];
  std::strftime(Stamp, sizeof Stamp, "%Y%m%d-%H%M%S", &Local);
  std::string Name = APath + ".corrupt-" + Stamp;
  for (int Suffix = 2; PathExists(Name); ++Suffix) Name = APath + ".corrupt-" + Stamp + "-" + std::to_string(Suffix);
  return Name;
}

// A missing source is no error, since a database need not have its log files beside it.
void MoveAside(const std::string& AFrom, const std::string& ATo) {
  if (rename(AFrom.c_str(), ATo.c_str()) != 0 && errno != ENOENT)
    throw ERegistryException("Cannot move the damaged registry database " + AFrom + " aside: " +
                             SysErrorMessage(errno));
}
}  // namespace

// Returns an empty string when nothing was moved. The log suffixes go after the new name, as in
// "<aside>-wal", because SQLite looks for a database's log under that name and the set stays
// together.
std::string SetAsideDamagedDatabase(TRegHive AHive, const std::string& ADatabasePath) {
  if (!IsDamagedDatabase(ADatabasePath)) return "";
  std::string Aside = CorruptName(ADatabasePath);
  MoveAside(ADatabasePath, Aside);
  // The log files belong to the damaged file: a new database must not read them.
  for (const char* Suffix : {"-wal", "-shm"}) MoveAside(ADatabasePath + Suffix, Aside + Suffix);
  TRegistryStore(AHive, ADatabasePath).Transaction([] {});  // the first write makes the new one
  return Aside;
}

// The variable for the machine hive replaces the whole file path, while XDG_CONFIG_HOME replaces
// only the folder in front of the fixed tail.
std::string RegistryDatabasePath(TRegHive AHive) {
  if (AHive == TRegHive::LocalMachine) return EnvOr(HklmDatabaseVariable, "/etc/Orvel/registry.db");
  return EnvOr("XDG_CONFIG_HOME", GetHomeFolder() + "/.config") + "/Orvel/registry.db";
}

// ---- TRegistryKey ----

TRegistryKey::TRegistryKey(std::shared_ptr<TRegistryDb> ADb, TRegHive AHive, std::string APath,
                           int64_t AId, bool AReadOnly)
    : FDb(std::move(ADb)), FId(AId), FHive(AHive), FPath(std::move(APath)), FReadOnly(AReadOnly) {}

const std::string& TRegistryKey::Path() const { return FPath; }  // the database keeps the spelling

std::optional<TRegValue> TRegistryKey::FindValue(const std::string& AName) {
  sqlite3* Reader = FDb->Reader();
  if (!Reader) return std::nullopt;
  return SelectValue({*FDb, Reader}, FId, AName);
}

// The key object holds just an id, whose row may have been deleted since the key was opened. Call
// this inside the write transaction, so that the row cannot go between the check and the write.
void TRegistryKey::RequireAlive() {
  if (!KeyIdExists({*FDb, FDb->Writer()}, FId))
    throw ERegistryException("The registry key " + FullName() + " has been deleted");
}

void TRegistryKey::WriteValue(const std::string& AName, const TRegValue& AValue) {
  RequireWritable(AName);
  // Errors raised inside, including the one for a deleted key, get the value's name put in front;
  // the RequireWritable error above passes unchanged.
  try {
    TSqlTransaction Write(*FDb, true);
    RequireAlive();
    UpsertValue({*FDb, FDb->Writer()}, FId, AName, AValue);
    Write.Commit();
  } catch (const ERegistryException& E) {
    throw ERegistryException("Failed to set data for '" + AName + "': " + E.Message());
  }
}

bool TRegistryKey::DeleteValue(const std::string& AName) {
  RequireWritable(AName);
  if (!FindValue(AName)) return false;  // also keeps a missing database from being created
  TSqlTransaction Write(*FDb, true);
  // The result comes from this removal and not from the earlier lookup, as another writer may have
  // removed the value in between.
  bool Deleted = RemoveValue({*FDb, FDb->Writer()}, FId, AName);
  Write.Commit();
  return Deleted;
}

std::vector<std::string> TRegistryKey::GetValueNames() {
  std::vector<std::string> Names;
  sqlite3* Reader = FDb->Reader();
  if (!Reader) return Names;
  for (auto& [Name, Value] : SelectValues({*FDb, Reader}, FId)) Names.push_back(Name);
  return Names;
}

std::vector<std::string> TRegistryKey::GetKeyNames() {
  std::vector<std::string> Names;
  sqlite3* Reader = FDb->Reader();
  if (!Reader) return Names;
  for (const TRegSubKey& SubKey : ListSubKeys({*FDb, Reader}, FId)) Names.push_back(SubKey.Name);
  return Names;
}

// ---- TRegistryStore ----

TRegistryStore::TRegistryStore(TRegHive AHive)
    : TRegistryStore(AHive, RegistryDatabasePath(AHive)) {}

TRegistryStore::TRegistryStore(TRegHive AHive, const std::string& ADatabasePath) : FHive(AHive) {
  bool User = AHive == TRegHive::CurrentUser;
  FDb = std::make_shared<TRegistryDb>(TRegistryDbOptions{ADatabasePath, User, !User});
}

const std::string& TRegistryStore::DatabasePath() const { return FDb->Path(); }

// Looks up each name under the id found for the one before; an empty list gives the root, even
// without a database. On a miss AStoredNames keeps the names matched so far.
std::optional<int64_t> TRegistryStore::FindKey(const std::vector<std::string>& ANames,
                                               std::vector<std::string>* AStoredNames) {
  sqlite3* Reader = FDb->Reader();
  if (!Reader) return ANames.empty() ? std::optional<int64_t>(RegistryRootKeyId) : std::nullopt;
  // One read transaction spans the walk, so all levels are looked up in the same state of the
  // database.
  TSqlTransaction Read(*FDb, false);
  int64_t Id = RegistryRootKeyId;
  for (const std::string& Name : ANames) {
    std::optional<TRegSubKey> SubKey = FindSubKey({*FDb, Reader}, Id, Name);
    if (!SubKey) return std::nullopt;
    Id = SubKey->Id;
    if (AStoredNames) AStoredNames->push_back(SubKey->Name);
  }
  Read.Commit();
  return Id;
}

int64_t TRegistryStore::CreateKey(const std::vector<std::string>& ANames,
                                  std::vector<std::string>* AStoredNames) {
  TSqlTransaction Write(*FDb, true);
  int64_t Id = RegistryRootKeyId;
  for (const std::string& Name : ANames) {
    TRegSubKey SubKey = ForceSubKey({*FDb, FDb->Writer()}, Id, Name);
    // The id just found or made is the parent for the next name.
    Id = SubKey.Id;
    if (AStoredNames) AStoredNames->push_back(SubKey.Name);
  }
  Write.Commit();
  return Id;
}

std::unique_ptr<TRegistryKey> TRegistryStore::OpenKey(const std::string& APath, bool ACreate,
                                                      bool AReadOnly) {
  std::vector<std::string> Names = SplitKeyPath(APath);
  std::vector<std::string> Stored;
  // Looking first lets an existing key be opened without taking the write lock.
  std::optional<int64_t> Id = FindKey(Names, &Stored);
  if (!Id && ACreate) {
    // The failed search may have left a matched beginning. With only A present, opening A, B, C
    // leaves A here, and CreateKey would append to it and give A, A, B, C.
    Stored.clear();
    Id = CreateKey(Names, &Stored);
  }
  if (!Id) return nullptr;
  return std::unique_ptr<TRegistryKey>(
      new TRegistryKey(FDb, FHive, JoinKeyPath(Stored), *Id, AReadOnly));
}

bool TRegistryStore::KeyExists(const std::string& APath) {
  return FindKey(SplitKeyPath(APath)).has_value();
}

bool TRegistryStore::DeleteKey(const std::string& APath) {
  std::vector<std::string> Names = SplitKeyPath(APath);
  if (Names.empty())
    throw ERegistryException(std::string("The top of the hive ") + RegHiveName(FHive) +
                             " cannot be deleted");
  if (!FindKey(Names)) return false;  // also keeps a missing database from being created
  TSqlTransaction Write(*FDb, true);
  std::optional<int64_t> Id = FindKey(Names);  // again, now that the lock is held
  if (Id) RemoveTree({*FDb, FDb->Writer()}, *Id);
  Write.Commit();
  return Id.has_value();
}

bool TRegistryStore::CopyKey(const std::string& ASource, const std::string& ATarget) {
  std::vector<std::string> Source = SplitKeyPath(ASource);
  std::vector<std::string> Target = SplitKeyPath(ATarget);
  // Refuses a target equal to the source or under it, such as A to A, B. The opposite direction,
  // A, B to A, is allowed.
  if (IsSameOrBelow(Target, Source))
    throw ERegistryException("Cannot copy the registry key " + JoinKeyPath(Source) +
                             " into itself");
  if (!FindKey(Source)) return false;
  TSqlTransaction Write(*FDb, true);
  // The id is looked up again under the write lock; if the source has gone since the first look,
  // nothing is copied and the result is false.
  std::optional<int64_t> SourceId = FindKey(Source);
  if (SourceId) {
    // The source is read into memory in full before the target is created or changed, so the merge
    // cannot alter what is being copied.
    TRegTree Tree = SelectTree({*FDb, FDb->Writer()}, *SourceId);
    MergeTree({*FDb, FDb->Writer()}, CreateKey(Target), Tree);
  }
  Write.Commit();
  return SourceId.has_value();
}

std::optional<TRegTree> TRegistryStore::ReadTree(const std::string& APath) {
  std::vector<std::string> Names = SplitKeyPath(APath);
  std::optional<TRegTree> Tree;
  // The lookup and the read of the tree share one transaction, so the id still names the same key
  // when its tree is read.
  ReadTransaction([&] {
    std::vector<std::string> Stored;
    std::optional<int64_t> Id = FindKey(Names, &Stored);
    if (!Id) return;
    sqlite3* Reader = FDb->Reader();
    // An id without a Reader means the top of a hive that has no database: the result is an empty
    // tree, not nullopt.
    Tree = Reader ? SelectTree({*FDb, Reader}, *Id) : TRegTree();
    Tree->Name = Stored.empty() ? std::string() : Stored.back();
  });
  return Tree;
}

void TRegistryStore::WriteTree(const std::string& APath, const TRegTree& ATree) {
  // Creating the target key and filling it share one outer transaction, so they are committed
  // together.
  Transaction([&] { MergeTree({*FDb, FDb->Writer()}, CreateKey(SplitKeyPath(APath)), ATree); });
}

// Groups several store or key calls into one commit. An exception from AWork leaves before Commit
// and reaches the caller.
void TRegistryStore::Transaction(const std::function<void()>& AWork) {
  TSqlTransaction Write(*FDb, true);
  AWork();
  Write.Commit();
}

// Gives several reads one consistent view; changes belong in Transaction, which takes the write
// lock at the start.
void TRegistryStore::ReadTransaction(const std::function<void()>& AWork) {
  TSqlTransaction Read(*FDb, false);
  AWork();
  Read.Commit();
}
