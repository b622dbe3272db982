#include "RegistryDb.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "OSError.h"
#include "SysExceptions.h"

namespace {
// How long a statement waits for another process's lock before it fails. Writers hold
// the lock for one short transaction, so several seconds mean something is stuck.
constexpr int BusyTimeoutMs = 10000;

const char* const SchemaSql =
    "CREATE TABLE reg_keys ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a deleted key's handle stays dead
    "  parent INTEGER REFERENCES reg_keys(id),"
    "  name TEXT NOT NULL,"     // spelling as created, for listing
    "  folded TEXT NOT NULL);"  // ASCII lower case, for lookup
    "CREATE UNIQUE INDEX reg_keys_child ON reg_keys(parent, folded);"
    "INSERT INTO reg_keys(id, parent, name, folded) VALUES (1, NULL, '', '');"
    "CREATE TABLE reg_values ("
    "  key INTEGER NOT NULL REFERENCES reg_keys(id),"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"  // the Windows type number: 1 string, 2 expandable, 3 binary, 4
                                // DWORD, any other (7 multi-string, 11 QWORD, ...)
    "  data,"                   // INTEGER for a DWORD, TEXT for strings, BLOB for the others
    "  PRIMARY KEY (key, folded)) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

bool FileExists(const std::string& APath) {
  struct stat St {};
  return stat(APath.c_str(), &St) == 0;
}

// Creates the folder and its missing parents with the given mode.
void ForceFolder(const std::string& APath, mode_t AMode) {
  for (size_t Pos = 1; Pos <= APath.size(); ++Pos) {
    if (Pos < APath.size() && APath[Pos] != '/') continue;
    std::string Prefix = APath.substr(0, Pos);
    if (mkdir(Prefix.c_str(), AMode) != 0 && errno != EEXIST)
      throw ERegistryException("Cannot create the registry folder " + Prefix + ": " +
                               SysErrorMessage(errno));
  }
}

std::string FolderOf(const std::string& APath) {
  size_t Slash = APath.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : APath.substr(0, Slash);
}
}  // namespace

namespace {
bool IsDamageCode(int ACode) {
  int Primary = ACode & 0xFF;
  return Primary == SQLITE_NOTADB || Primary == SQLITE_CORRUPT;
}

// Runs the quick check on an open connection: true when it reports damage.
bool QuickCheckFails(sqlite3* AConnection, const std::string& APath) {
  sqlite3_stmt* Statement = nullptr;
  int Rc = sqlite3_prepare_v2(AConnection, "PRAGMA quick_check", -1, &Statement, nullptr);
  bool Damaged = false;
  if (Rc == SQLITE_OK) {
    Rc = sqlite3_step(Statement);
    if (Rc == SQLITE_ROW) {
      auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Statement, 0));
      Damaged = !Text || std::string(Text) != "ok";
      Rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(Statement);
  if (Rc == SQLITE_OK || Rc == SQLITE_DONE) return Damaged;
  if (IsDamageCode(Rc)) return true;
  throw ERegistryException("Cannot check the registry database " + APath + ": " + sqlite3_errstr(Rc));
}
}  // namespace

bool IsDamagedDatabase(const std::string& APath) {
  if (!FileExists(APath)) return false;
  sqlite3* Connection = nullptr;
  int Rc = sqlite3_open_v2(APath.c_str(), &Connection, SQLITE_OPEN_READWRITE, nullptr);
  if (Rc != SQLITE_OK) {
    std::string Reason = Connection ? sqlite3_errmsg(Connection) : sqlite3_errstr(Rc);
    sqlite3_close(Connection);
    if (IsDamageCode(Rc)) return true;
    throw ERegistryException("Cannot open the registry database " + APath + ": " + Reason);
  }
  sqlite3_busy_timeout(Connection, BusyTimeoutMs);
  try {
    bool Damaged = QuickCheckFails(Connection, APath);
    sqlite3_close(Connection);
    return Damaged;
  } catch (...) {
    sqlite3_close(Connection);
    throw;
  }
}

TRegistryDb::TRegistryDb(TRegistryDbOptions AOptions) : FOptions(std::move(AOptions)) {}

TRegistryDb::~TRegistryDb() {
  // Closing fails only with unfinalised statements, which the RAII classes rule out.
  if (FConnection) sqlite3_close(FConnection);
}

void TRegistryDb::Fail(const std::string& AWhat) const {
  std::string Text = AWhat;
  if (FConnection)
    Text += ": " + std::string(sqlite3_errmsg(FConnection)) + " (SQLite code " +
            std::to_string(sqlite3_extended_errcode(FConnection)) + ")";
  throw ERegistryException(Text + " (" + FOptions.Path + ")");
}

void TRegistryDb::Exec(sqlite3* AConnection, const char* ASql) const {
  if (sqlite3_exec(AConnection, ASql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail("Registry database error");
}

bool TRegistryDb::OpenExisting() {
  if (FConnection) return true;
  if (!FileExists(FOptions.Path)) return false;
  sqlite3* Connection = nullptr;
  // Read-write when the system allows it, else SQLite falls back to read-only.
  int Rc = sqlite3_open_v2(FOptions.Path.c_str(), &Connection, SQLITE_OPEN_READWRITE, nullptr);
  FConnection = Connection;
  if (Rc != SQLITE_OK) {
    std::string Reason = Connection ? sqlite3_errmsg(Connection) : sqlite3_errstr(Rc);
    sqlite3_close(Connection);
    FConnection = nullptr;
    throw ERegistryException("Cannot open the registry database " + FOptions.Path + ": " + Reason);
  }
  Configure();
  return true;
}

void TRegistryDb::Configure() {
  sqlite3_busy_timeout(FConnection, BusyTimeoutMs);
  if (FOptions.KeepWalFiles) {
    int Keep = 1;
    sqlite3_file_control(FConnection, "main", SQLITE_FCNTL_PERSIST_WAL, &Keep);
  }
  Exec(FConnection, "PRAGMA foreign_keys = ON");
  if (sqlite3_db_readonly(FConnection, "main") == 1) return;
  // The write-ahead log lets readers go on while a writer works, and makes a commit
  // short (no sync of the database file), so that writers of other processes rarely wait.
  // Changing the journal mode needs the database to itself for a moment and does not
  // always wait through the busy handler, so retry while another process is busy.
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
  int Rc;
  while ((Rc = sqlite3_exec(FConnection, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr)) ==
             SQLITE_BUSY &&
         std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (Rc != SQLITE_OK) Fail("Cannot set the journal mode of the registry database");
  Exec(FConnection, "PRAGMA synchronous = NORMAL");
}

void TRegistryDb::CreateFile() const {
  mode_t FolderMode = FOptions.OwnerOnly ? 0700 : 0755;
  mode_t FileMode = FOptions.OwnerOnly ? 0600 : 0644;
  ForceFolder(FolderOf(FOptions.Path), FolderMode);
  // An empty file is an empty database; SQLite gives its journal files the same mode.
  int Fd = open(FOptions.Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, FileMode);
  if (Fd < 0)
    throw ERegistryException("Cannot create the registry database " + FOptions.Path + ": " +
                             SysErrorMessage(errno));
  close(Fd);
}

int TRegistryDb::UserVersion() {
  TSqlStatement Query(*this, FConnection, "PRAGMA user_version");
  Query.Step();
  int Version = static_cast<int>(Query.Int(0));
  if (Version > RegistrySchemaVersion)
    throw ERegistryException("The registry database " + FOptions.Path + " has format version " +
                             std::to_string(Version) + ", newer than this program reads (" +
                             std::to_string(RegistrySchemaVersion) + ")");
  return Version;
}

void TRegistryDb::CreateSchema() {
  Exec(FConnection, "BEGIN IMMEDIATE");
  try {
    // Another process may have created it while this one waited for the lock. Later
    // format versions migrate here, from the version found to the current one.
    if (UserVersion() == 0) Exec(FConnection, SchemaSql);
    Exec(FConnection, "COMMIT");
  } catch (...) {
    sqlite3_exec(FConnection, "ROLLBACK", nullptr, nullptr,
                 nullptr);  // the original error is raised
    throw;
  }
  FSchemaReady = true;
}

sqlite3* TRegistryDb::Reader() {
  if (!OpenExisting()) return nullptr;
  if (!FSchemaReady) FSchemaReady = UserVersion() == RegistrySchemaVersion;
  return FSchemaReady ? FConnection : nullptr;
}

sqlite3* TRegistryDb::Writer() {
  if (!FConnection && !FileExists(FOptions.Path)) CreateFile();
  OpenExisting();
  if (!FSchemaReady) CreateSchema();
  return FConnection;
}

bool TRegistryDb::Begin(bool AWrite) {
  if (FDepth == 0) {
    sqlite3* Connection = AWrite ? Writer() : Reader();
    if (!Connection) return false;
    Exec(Connection, AWrite ? "BEGIN IMMEDIATE" : "BEGIN");
    FWriting = AWrite;
  } else {
    if (AWrite && !FWriting)
      throw ERegistryException("A registry write cannot run inside a read transaction");
    Exec(FConnection, "SAVEPOINT reg");
  }
  ++FDepth;
  return true;
}

void TRegistryDb::Commit() {
  Exec(FConnection, FDepth == 1 ? "COMMIT" : "RELEASE reg");
  --FDepth;
}

void TRegistryDb::Rollback() {
  // Runs while an error unwinds; SQLite may already have rolled back on its own
  // (disk full, I/O error), so the outcome of these statements is not checked.
  if (FDepth == 1)
    sqlite3_exec(FConnection, "ROLLBACK", nullptr, nullptr, nullptr);
  else
    sqlite3_exec(FConnection, "ROLLBACK TO reg; RELEASE reg", nullptr, nullptr, nullptr);
  --FDepth;
}

TSqlStatement::TSqlStatement(const TRegistryDb& ADb, sqlite3* AConnection, const char* ASql)
    : FDb(ADb), FConnection(AConnection) {
  if (sqlite3_prepare_v2(FConnection, ASql, -1, &FStatement, nullptr) != SQLITE_OK)
    FDb.Fail("Registry database error");
}

TSqlStatement::~TSqlStatement() { sqlite3_finalize(FStatement); }

TSqlStatement& TSqlStatement::Bind(int AIndex, int64_t AValue) {
  if (sqlite3_bind_int64(FStatement, AIndex, AValue) != SQLITE_OK)
    FDb.Fail("Registry database error");
  return *this;
}

TSqlStatement& TSqlStatement::Bind(int AIndex, const std::string& AText) {
  if (sqlite3_bind_text64(FStatement, AIndex, AText.data(), AText.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK)
    FDb.Fail("Registry database error");
  return *this;
}

TSqlStatement& TSqlStatement::BindBlob(int AIndex, const std::vector<uint8_t>& AData) {
  // A zero-length blob, not NULL, for empty binary data.
  if (sqlite3_bind_blob64(FStatement, AIndex,
                          AData.empty() ? "" : static_cast<const void*>(AData.data()), AData.size(),
                          SQLITE_TRANSIENT) != SQLITE_OK)
    FDb.Fail("Registry database error");
  return *this;
}

TSqlStatement& TSqlStatement::BindNull(int AIndex) {
  if (sqlite3_bind_null(FStatement, AIndex) != SQLITE_OK) FDb.Fail("Registry database error");
  return *this;
}

bool TSqlStatement::Step() {
  int Rc = sqlite3_step(FStatement);
  if (Rc == SQLITE_ROW) return true;
  if (Rc == SQLITE_DONE) return false;
  FDb.Fail("Registry database error");
}

void TSqlStatement::Reset() {
  sqlite3_reset(FStatement);  // repeats the last step's error, which Step already raised
  sqlite3_clear_bindings(FStatement);
}

int64_t TSqlStatement::Int(int AColumn) const { return sqlite3_column_int64(FStatement, AColumn); }

std::string TSqlStatement::Text(int AColumn) const {
  auto* Data = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, AColumn));
  return Data ? std::string(Data, static_cast<size_t>(sqlite3_column_bytes(FStatement, AColumn)))
              : std::string();
}

std::vector<uint8_t> TSqlStatement::Blob(int AColumn) const {
  auto* Data = static_cast<const uint8_t*>(sqlite3_column_blob(FStatement, AColumn));
  return Data ? std::vector<uint8_t>(Data, Data + sqlite3_column_bytes(FStatement, AColumn))
              : std::vector<uint8_t>();
}

TSqlTransaction::TSqlTransaction(TRegistryDb& ADb, bool AWrite) : FDb(ADb) {
  FActive = FDb.Begin(AWrite);
}

TSqlTransaction::~TSqlTransaction() {
  if (FActive) FDb.Rollback();
}

void TSqlTransaction::Commit() {
  if (!FActive) return;
  FDb.Commit();
  FActive = false;
}
