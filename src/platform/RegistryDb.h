// The SQLite database of one registry hive, the storage below TRegistryStore: opens
// the file when it is first needed, creates it with its folder and schema on the first
// write, and runs statements and nested transactions on its one connection. Shared
// (shared_ptr) by a store and the keys it opened; used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The format version of the schema, kept in PRAGMA user_version (0: no schema yet).
constexpr int RegistrySchemaVersion = 1;
// The id of the key at the top of the hive; it always exists.
constexpr int64_t RegistryRootKeyId = 1;

// Where a hive's database lives and how it is created.
struct TRegistryDbOptions {
  std::string Path;
  // Folders 0700 and the file 0600 when created (a user's hive); otherwise 0755 and
  // 0644, so that every user may read the machine's hive.
  bool OwnerOnly = true;
  // Keep the write-ahead log and its index (-wal, -shm) when the last connection
  // closes: users who may only read the database and its folder cannot create them,
  // and SQLite cannot read the database without them.
  bool KeepWalFiles = false;
};

class TRegistryDb {
 public:
  explicit TRegistryDb(TRegistryDbOptions AOptions);
  ~TRegistryDb();
  TRegistryDb(const TRegistryDb&) = delete;
  TRegistryDb& operator=(const TRegistryDb&) = delete;

  const std::string& Path() const { return FOptions.Path; }
  // The connection for reading, or nullptr while the database holds nothing yet (no
  // file, or no schema). Raises ERegistryException when the file cannot be opened or
  // was written by a newer version of the program.
  sqlite3* Reader();
  // The connection for writing: creates the folder, the file and the schema when
  // they are missing. Raises ERegistryException on failure.
  sqlite3* Writer();

  // Raises ERegistryException with AWhat, the connection's last error and the file.
  [[noreturn]] void Fail(const std::string& AWhat) const;
  // Runs statements without results; raises on failure.
  void Exec(sqlite3* AConnection, const char* ASql) const;

  // Transaction nesting (see TSqlTransaction). Begin gives false when a read finds no
  // database, and then nothing was started.
  bool Begin(bool AWrite);
  void Commit();
  void Rollback();

 private:
  bool OpenExisting();
  void CreateFile() const;
  void Configure();
  int UserVersion();
  void CreateSchema();

  TRegistryDbOptions FOptions;
  sqlite3* FConnection = nullptr;
  bool FSchemaReady = false;
  int FDepth = 0;         // open transaction levels
  bool FWriting = false;  // the outermost transaction is a write transaction
};

// Whether SQLite finds the database file damaged: no database at all, or one that
// fails its quick check. A missing or empty file is sound. Raises
// ERegistryException when the file cannot be checked for another reason (rights, a
// folder in its place, a lock held too long): such a file is not called damaged.
bool IsDamagedDatabase(const std::string& APath);

// One prepared statement; raises ERegistryException on any error.
class TSqlStatement {
 public:
  TSqlStatement(const TRegistryDb& ADb, sqlite3* AConnection, const char* ASql);
  ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  TSqlStatement& Bind(int AIndex, int64_t AValue);
  TSqlStatement& Bind(int AIndex, const std::string& AText);
  TSqlStatement& BindBlob(int AIndex, const std::vector<uint8_t>& AData);
  TSqlStatement& BindNull(int AIndex);
  // Runs to the next row; false when the statement is done.
  bool Step();
  // Makes the statement ready to run again with new bindings.
  void Reset();

  int64_t Int(int AColumn) const;
  std::string Text(int AColumn) const;
  std::vector<uint8_t> Blob(int AColumn) const;

 private:
  const TRegistryDb& FDb;
  sqlite3* FConnection;
  sqlite3_stmt* FStatement = nullptr;
};

// Makes the enclosing scope one transaction: at the outermost level BEGIN (BEGIN
// IMMEDIATE for a write, so that writers queue for the lock instead of failing on
// an upgrade), inside another transaction a savepoint. Rolled back unless Commit
// was called. A write cannot nest inside a read transaction. A read transaction on
// a database that does not exist yet does nothing.
class TSqlTransaction {
 public:
  TSqlTransaction(TRegistryDb& ADb, bool AWrite);
  ~TSqlTransaction();
  TSqlTransaction(const TSqlTransaction&) = delete;
  TSqlTransaction& operator=(const TSqlTransaction&) = delete;

  void Commit();

 private:
  TRegistryDb& FDb;
  bool FActive = false;
};
