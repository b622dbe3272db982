/*
 * Exercises the registry store on a SQLite database inside a temporary folder that each test gets
 * anew: paths and names, typed values, whole trees, transactions, permissions and damaged files.
 * Tests often open a second store on the same path to see what another user of the database would
 * see, and go past the store with raw SQL or file writes to provoke failures. The last part starts
 * this program again as two writer processes that share one key.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/Registry.h"
#include "platform/SysExceptions.h"
#include "TestSupport.h"

namespace {
class RegistryTest : public ::testing::Test {
 protected:
  // The fixture does not create the "hive" folder, so the first write through a store has to make
  // both the folder and the file.
  std::string DbPath() const { return FDir / "hive/registry.db"; }
  TRegistryStore Store() const { return TRegistryStore(TRegHive::CurrentUser, DbPath()); }

  // Runs SQL on the database behind the store's back (to inject faults).
  void RawSql(const std::string& ASql) const {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &Db), SQLITE_OK);
    char* Error = nullptr;
    int Rc = sqlite3_exec(Db, ASql.c_str(), nullptr, nullptr, &Error);
    // The message is copied and the connection closed before the result is asserted, because a
    // failed ASSERT returns at once and would skip the cleanup.
    std::string Text = Error ? Error : "";
    sqlite3_free(Error);
    sqlite3_close(Db);
    ASSERT_EQ(Rc, SQLITE_OK) << Text;
  }

  TTempDir FDir;
};

// Returns the message of a registry exception, or an empty string when the work went through, so a
// comparison with "" tells success from failure. Exceptions of other types pass through to the
// test.
std::string ErrorOf(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const ERegistryException& E) {
    return E.Message();
  }
  return "";
}

// Gives the permission bits alone, or -1 when stat fails, which the tests use as the sign that a
// path does not exist.
int FileMode(const std::string& APath) {
  struct stat St {};
  if (stat(APath.c_str(), &St) != 0) return -1;
  return static_cast<int>(St.st_mode & 0777);
}

// Builds a tree three levels deep, with a key that has neither values nor subkeys. The values
// stand in name order because the copy test compares whole lists, and the merge test picks "Text"
// by its index 5, so a new value must respect both.
TRegTree SampleTree() {
  TRegTree Tree;
  // The data covers the edges of each type: an empty name, zero and high bytes, the largest dword,
  // empty binary data, and text with Cyrillic letters, quotes, a backslash and a line break.
  Tree.Values = {{"", TRegValue::String("default")},
                 {"Bin", TRegValue::Bytes({0, 1, 0xFE, 0xFF})},
                 {"Dword", TRegValue::Dword(0xFFFFFFFFu)},
                 {"EmptyBin", TRegValue::Bytes({})},
                 {"Expand", TRegValue::ExpandString("%HOME%\\x")},
                 {"Text", TRegValue::String("Привет \"q\" \\ \n end")}};
  TRegTree Child;
  Child.Name = "Child";
  Child.Values = {{"n", TRegValue::Dword(7)}};
  TRegTree Grandchild;
  Grandchild.Name = "Deeper";
  Grandchild.Values = {{"s", TRegValue::ExpandString("")}};
  Child.SubKeys.push_back(Grandchild);
  TRegTree Empty;
  Empty.Name = "EmptyKey";
  Tree.SubKeys = {Child, Empty};
  return Tree;
}
}  // namespace

TEST_F(RegistryTest, KeyPathsAreComparedWithoutCaseAndKeepTheirFirstSpelling) {
  TRegistryStore Reg = Store();
  Reg.OpenKey("Software\\Orvel\\ClientUpdater", true, false)->WriteInteger("v", 1);
  // The spellings differ in case, in leading and trailing separators and in doubled separators,
  // and all have to lead to the key created above under its first spelling.
  const char* const Spellings[] = {
      "Software\\Orvel\\ClientUpdater", "\\SOFTWARE\\orvel\\clientupdater\\",
      "software\\\\Orvel\\CLIENTUPDATER", "\\Software\\Orvel\\ClientUpdater\\\\"};
  for (const char* Path : Spellings) {
    SCOPED_TRACE(Path);
    EXPECT_TRUE(Reg.KeyExists(Path));
    auto Key = Reg.OpenKey(Path, true, false);
    EXPECT_EQ(Key->Path(), "Software\\Orvel\\ClientUpdater");
    EXPECT_EQ(Key->ReadInteger("V"), 1);
  }
  EXPECT_EQ(Reg.OpenKey("software", false, true)->GetKeyNames(), std::vector<std::string>{"Orvel"});
  // The name lacks only the last letter of an existing key, so a match by prefix would be caught
  // here.
  EXPECT_FALSE(Reg.KeyExists("Software\\Orvel\\ClientUpdate"));
  EXPECT_EQ(Reg.OpenKey("Software\\Orvel\\ClientUpdate", false, false), nullptr);
}

TEST_F(RegistryTest, ValueNamesAreComparedWithoutCase) {
  TRegistryStore Reg = Store();
  auto Key = Reg.OpenKey("K", true, false);
  Key->WriteString("LastPath", "a");
  Key->WriteString("LASTPATH", "b");  // the same value, keeps its first spelling
  Key->WriteInteger("Zeta", 1);
  Key->WriteInteger("alpha", 2);
  EXPECT_EQ(Key->ReadString("lastpath"), "b");
  // The list is sorted without regard to case. By byte value "alpha" would come last, since
  // capital letters precede small ones.
  EXPECT_EQ(Key->GetValueNames(), (std::vector<std::string>{"alpha", "LastPath", "Zeta"}));
  EXPECT_TRUE(Key->DeleteValue("lastPATH"));
  EXPECT_FALSE(Key->ValueExists("LastPath"));
  EXPECT_FALSE(Key->DeleteValue("LastPath"));
}

TEST_F(RegistryTest, TypedReadsRefuseOtherTypes) {
  const std::string Ok = "";
  const std::string Bad = "Invalid data type for 'v'";
  // Pairs a stored value with the error text expected from each of the three typed reads; the
  // empty text means that the read succeeds.
  struct Case {
    TRegValue Stored;
    std::string AsInteger, AsString, AsBinary;
  };
  const Case Cases[] = {
      {TRegValue::Dword(0x80000000u), Ok, Bad, Bad},
      {TRegValue::String("12"), Bad, Ok, Bad},
      {TRegValue::ExpandString("%PATH%"), Bad, Ok, Bad},
      {TRegValue::Bytes({1, 0, 0, 0}), Bad, Bad, Ok},
  };
  TRegistryStore Reg = Store();
  auto Key = Reg.OpenKey("Types", true, false);
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Stored.Type));
    // Each round overwrites the same value with another type, so a write has to replace the type
    // together with the data.
    Key->WriteValue("v", C.Stored);
    EXPECT_EQ(Key->GetDataType("V"), C.Stored.Type);
    EXPECT_EQ(Key->ReadValue("v"), C.Stored);
    EXPECT_EQ(ErrorOf([&] { Key->ReadInteger("v"); }), C.AsInteger);
    EXPECT_EQ(ErrorOf([&] { Key->ReadString("v"); }), C.AsString);
    EXPECT_EQ(ErrorOf([&] { Key->ReadBinaryData("v"); }), C.AsBinary);
  }
  EXPECT_EQ(Key->GetDataType("missing"), TRegDataType::rdUnknown);
  EXPECT_EQ(ErrorOf([&] { Key->ReadString("missing"); }), "Failed to get data for 'missing'");
}

TEST_F(RegistryTest, ValuesKeepTheirExactData) {
  TRegistryStore Reg = Store();
  auto Key = Reg.OpenKey("Data", true, false);
  Key->WriteInteger("neg", -1);
  // The length is given explicitly because a string built from the bare literal would stop at the
  // zero byte.
  Key->WriteString("nul", std::string("a\0b", 3));
  Key->WriteBinaryData("empty", {});
  Key->WriteString("", "default value");
  auto Again = Store().OpenKey("data", false, true);
  EXPECT_EQ(Again->ReadInteger("neg"), -1);
  // The signed -1 is kept as its unsigned 32-bit pattern, so the raw value shows 0xFFFFFFFF where
  // ReadInteger gives -1 back.
  EXPECT_EQ(Again->ReadValue("neg").Integer, 0xFFFFFFFFu);
  EXPECT_EQ(Again->ReadString("nul"), std::string("a\0b", 3));
  EXPECT_EQ(Again->ReadValue("empty"), TRegValue::Bytes({}));
  EXPECT_EQ(Again->ReadString(""), "default value");
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingBeside) {
  TRegistryStore Reg = Store();
  Reg.WriteTree("Root\\A", SampleTree());
  // "Root\\AB" begins with the text of "Root\\A", so a deletion that compared bare prefixes
  // without the separator would take this key along.
  Reg.OpenKey("Root\\AB", true, false)->WriteInteger("keep", 1);
  Reg.OpenKey("Root", true, false)->WriteInteger("keep", 2);
  EXPECT_TRUE(Reg.DeleteKey("root\\a"));
  EXPECT_FALSE(Reg.KeyExists("Root\\A"));
  EXPECT_FALSE(Reg.KeyExists("Root\\A\\Child\\Deeper"));
  EXPECT_EQ(Reg.OpenKey("Root", false, true)->GetKeyNames(), std::vector<std::string>{"AB"});
  EXPECT_EQ(Reg.OpenKey("Root\\AB", false, true)->ReadInteger("keep"), 1);
  EXPECT_EQ(Reg.OpenKey("Root", false, true)->ReadInteger("keep"), 2);
  EXPECT_FALSE(Reg.DeleteKey("Root\\A"));
  // A lone separator names the top of the hive, which is refused with an error, whereas a missing
  // key above merely returns false.
  EXPECT_NE(ErrorOf([&] { Reg.DeleteKey("\\"); }), "");
  // Re-creating the key gives an empty key, not the old values.
  EXPECT_TRUE(Reg.OpenKey("Root\\A", true, false)->GetValueNames().empty());
}

TEST_F(RegistryTest, AKeyDeletedWhileOpenRefusesWrites) {
  TRegistryStore Reg = Store();
  auto Key = Reg.OpenKey("Gone", true, false);
  Key->WriteInteger("v", 1);
  // The deletion goes through another store, so the open key has to find out from the database
  // that it is gone.
  Store().DeleteKey("Gone");
  // On a deleted key a lookup just finds nothing, while a write throws. The write must not bring
  // the key back either, which the last check confirms.
  EXPECT_FALSE(Key->ValueExists("v"));
  EXPECT_NE(ErrorOf([&] { Key->WriteInteger("v", 2); }).find("has been deleted"),
            std::string::npos);
  EXPECT_FALSE(Reg.KeyExists("Gone"));
}

TEST_F(RegistryTest, CopyKeyCopiesEveryValueAndSubkeyAndKeepsTheSource) {
  TRegistryStore Reg = Store();
  Reg.WriteTree("Software\\Orvel\\ClientUpdater\\3.11", SampleTree());
  ASSERT_TRUE(Reg.CopyKey("\\Software\\Orvel\\ClientUpdater\\3.11\\",
                          "\\Software\\Orvel\\ClientUpdater\\3.12\\"));
  TRegTree Copy = *Reg.ReadTree("software\\orvel\\clientupdater\\3.12");
  TRegTree Source = *Reg.ReadTree("Software\\Orvel\\ClientUpdater\\3.11");
  EXPECT_EQ(Copy.Name, "3.12");
  // ReadTree names the tree after the last part of its path, so the two names differ by design and
  // are blanked before the comparison.
  Copy.Name = Source.Name = "";
  TRegTree Expected = SampleTree();
  for (TRegTree* Tree : {&Copy, &Source}) {
    // The list and its size are asserted, not just expected, because the lines below index into
    // the subkeys.
    ASSERT_EQ(Tree->Values, Expected.Values);
    ASSERT_EQ(Tree->SubKeys.size(), 2u);
    EXPECT_EQ(Tree->SubKeys[0].Values, Expected.SubKeys[0].Values);
    EXPECT_EQ(Tree->SubKeys[0].SubKeys[0].Name, "Deeper");
    EXPECT_EQ(Tree->SubKeys[0].SubKeys[0].Values, Expected.SubKeys[0].SubKeys[0].Values);
    EXPECT_EQ(Tree->SubKeys[1].Name, "EmptyKey");
  }
}

TEST_F(RegistryTest, CopyKeyMergesIntoAnExistingTarget) {
  TRegistryStore Reg = Store();
  Reg.WriteTree("Src", SampleTree());
  auto Target = Reg.OpenKey("Dst", true, false);
  Target->WriteString("TEXT", "replaced");
  Target->WriteInteger("Own", 5);
  ASSERT_TRUE(Reg.CopyKey("Src", "Dst"));
  // The copy's "Text" meets the target's "TEXT" as the same value and overwrites it, while "Own"
  // has no counterpart and stays. That makes the six sample values plus one, seven in all.
  EXPECT_EQ(Target->ReadString("Text"), SampleTree().Values[5].second.Text);
  EXPECT_EQ(Target->ReadInteger("Own"), 5);
  EXPECT_EQ(Target->GetValueNames().size(), SampleTree().Values.size() + 1);
}

TEST_F(RegistryTest, CopyKeyRefusesBadArgumentsWithoutChangingAnything) {
  TRegistryStore Reg = Store();
  EXPECT_FALSE(Reg.CopyKey("Missing", "Target"));
  EXPECT_FALSE(Reg.KeyExists("Target"));
  Reg.WriteTree("A", SampleTree());
  // The target lies inside the source although its path is spelled with a small "a", so the check
  // for this must ignore case too.
  EXPECT_NE(ErrorOf([&] { Reg.CopyKey("A", "a\\Inner"); }), "");
  EXPECT_NE(ErrorOf([&] { Reg.CopyKey("A", "A"); }), "");
  EXPECT_FALSE(Reg.KeyExists("A\\Inner"));
  // A key below the source may be copied to a key above it.
  EXPECT_TRUE(Reg.CopyKey("A\\Child", "A"));
  // The content of A\Child is merged into A itself, which puts "Deeper" directly below A.
  EXPECT_EQ(Reg.OpenKey("A\\Deeper", false, true)->ReadValue("s"), TRegValue::ExpandString(""));
}

TEST_F(RegistryTest, CopyKeyIsAllOrNothing) {
  TRegistryStore Reg = Store();
  TRegTree Tree = SampleTree();
  Tree.SubKeys[0].SubKeys[0].Values.emplace_back("poison", TRegValue::Dword(1));
  Reg.WriteTree("Src", Tree);
  // The database refuses the last value of the copy.
  RawSql(
      "CREATE TRIGGER refuse BEFORE INSERT ON reg_values WHEN NEW.name = 'poison' AND "
      "NEW.key <> (SELECT key FROM reg_values WHERE name = 'poison') "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_NE(ErrorOf([&] { Reg.CopyKey("Src", "Dst"); }).find("refused"), std::string::npos);
  EXPECT_FALSE(Reg.KeyExists("Dst"));
  EXPECT_TRUE(Reg.KeyExists("Src\\Child\\Deeper"));
}

TEST_F(RegistryTest, TransactionCommitsAllOrNothing) {
  TRegistryStore Reg = Store();
  auto Key = Reg.OpenKey("T", true, false);
  // The exception is not one of the registry's own: it has to undo both the value and the new
  // subkey and still reach the caller with its type unchanged.
  EXPECT_THROW(Reg.Transaction([&] {
    Key->WriteInteger("a", 1);
    Reg.OpenKey("T\\Sub", true, false)->WriteInteger("b", 2);
    throw EConvertError("stop");
  }),
               EConvertError);
  EXPECT_FALSE(Key->ValueExists("a"));
  EXPECT_FALSE(Reg.KeyExists("T\\Sub"));
  Reg.Transaction([&] {
    Key->WriteInteger("a", 1);
    Key->WriteInteger("b", 2);
  });
  EXPECT_EQ(Store().OpenKey("T", false, true)->GetValueNames().size(), 2u);
  // Inside a read transaction a write is refused even though the key itself was opened for
  // writing.
  EXPECT_THROW(Reg.ReadTransaction([&] { Key->WriteInteger("c", 3); }), ERegistryException);
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseEveryWrite) {
  TRegistryStore Reg = Store();
  Reg.OpenKey("RO", true, false)->WriteInteger("v", 1);
  auto Key = Reg.OpenKey("RO", false, true);
  ASSERT_TRUE(Key->ReadOnly());
  // Every kind of write is tried, deletion included. The single value left at the end shows that
  // none of the new names slipped in.
  const std::function<void()> Writes[] = {
      [&] { Key->WriteInteger("v", 2); },
      [&] { Key->WriteString("s", "x"); },
      [&] { Key->WriteExpandString("e", "x"); },
      [&] { Key->WriteBinaryData("b", {1}); },
      [&] { Key->DeleteValue("v"); },
  };
  for (const auto& Write : Writes)
    EXPECT_NE(ErrorOf(Write).find("Failed to set data for '"), std::string::npos);
  EXPECT_EQ(Key->ReadInteger("v"), 1);
  EXPECT_EQ(Key->GetValueNames().size(), 1u);
}

TEST_F(RegistryTest, ReadsNeverCreateTheDatabase) {
  TRegistryStore Reg = Store();
  EXPECT_FALSE(Reg.KeyExists("Software"));
  // The top key counts as existing even when there is no database, while any named key does not.
  EXPECT_TRUE(Reg.KeyExists(""));
  EXPECT_EQ(Reg.OpenKey("Software", false, false), nullptr);
  EXPECT_FALSE(Reg.ReadTree("Software").has_value());
  EXPECT_TRUE(Reg.ReadTree("")->SubKeys.empty());
  auto Top = Reg.OpenKey("", false, false);
  EXPECT_TRUE(Top->GetKeyNames().empty());
  EXPECT_FALSE(Top->DeleteValue("v"));
  EXPECT_FALSE(Reg.DeleteKey("Software"));
  // Checked after all the lookups and deletions above, so that none of them can have made the file
  // or its folder unnoticed.
  EXPECT_EQ(FileMode(DbPath()), -1);
  EXPECT_EQ(FileMode(FDir / "hive"), -1);
  Top->WriteInteger("v", 1);  // the first write creates it
  EXPECT_EQ(Store().OpenKey("", false, true)->ReadInteger("v"), 1);
}

TEST_F(RegistryTest, HivesLiveInTheirOwnFilesWithTheRightPermissions) {
  // These stores are given no path and find their files through the two variables, which must
  // therefore point into the temporary folder before the stores are used.
  TEnvGuard Config("XDG_CONFIG_HOME", FDir / "config");
  TEnvGuard Machine(HklmDatabaseVariable, FDir / "etc/Orvel/registry.db");
  TRegistryStore User(TRegHive::CurrentUser);
  TRegistryStore Local(TRegHive::LocalMachine);
  EXPECT_EQ(User.DatabasePath(), FDir / "config/Orvel/registry.db");
  User.OpenKey("Software\\Orvel", true, false)->WriteString("who", "user");
  Local.OpenKey("Software\\Orvel", true, false)->WriteString("who", "machine");
  EXPECT_EQ(User.OpenKey("Software\\Orvel", false, true)->ReadString("who"), "user");
  EXPECT_EQ(Local.OpenKey("Software\\Orvel", false, true)->ReadString("who"), "machine");
  // The user's hive is private down to the folders made on the way to it, while the machine's hive
  // can be read by every user but written only by its owner.
  EXPECT_EQ(FileMode(FDir / "config"), 0700);
  EXPECT_EQ(FileMode(FDir / "config/Orvel"), 0700);
  EXPECT_EQ(FileMode(FDir / "config/Orvel/registry.db"), 0600);
  EXPECT_EQ(FileMode(FDir / "etc/Orvel/registry.db"), 0644);
}

TEST_F(RegistryTest, ADatabaseOfANewerFormatIsRefused) {
  // The write comes first because the database must exist: SQLite would not create the missing
  // folder for the raw statement that follows.
  Store().OpenKey("K", true, false)->WriteInteger("v", 1);
  RawSql("PRAGMA user_version = 99");
  TRegistryStore Reg = Store();
  EXPECT_NE(ErrorOf([&] { Reg.KeyExists("K"); }).find("format version 99"), std::string::npos);
}

// A database that SQLite cannot read as one, or that fails its check, is moved aside
// under a dated name with its bytes, and a new empty one takes its place; sound,
// empty and missing files stay as they are, and a file that cannot be checked at
// all is not taken for a damaged one.
TEST_F(RegistryTest, ADamagedDatabaseIsSetAsideAndANewOneMade) {
  // Makes a sound database, spoils its bytes in the given way and writes them back. It returns the
  // spoiled bytes, so that the file moved aside can be compared with them exactly.
  auto Damage = [&](const std::string& AKind) {
    // A value of 5000 characters makes the file longer than 4096 bytes, which the offsets used
    // below rely on.
    Store().OpenKey("Software\\Orvel", true, false)->WriteString("Path", std::string(5000, 'x'));
    // Moves everything from a write-ahead log into the main file and empties the log, so that the
    // bytes read next are the whole database and no log is left to replay over the damage.
    RawSql("PRAGMA wal_checkpoint(TRUNCATE)");
    std::string Bytes = ReadFile(DbPath());
    if (AKind == "garbage") Bytes = "this is no registry at all\n" + std::string(3000, '\x07');
    // Overwrites 192 bytes beyond the first 4096 and leaves the file's header intact, so the file
    // still looks like a database and only a check of its content finds the damage.
    if (AKind == "page") std::fill(Bytes.begin() + 4096 + 8, Bytes.begin() + 4096 + 200, '\xA5');
    if (AKind == "truncated") Bytes.resize(4096 + 100);
    WriteFile(DbPath(), Bytes);
    return Bytes;
  };
  for (const char* Kind : {"garbage", "page", "truncated"}) {
    std::filesystem::remove_all(FDir / "hive");
    std::string Bytes = Damage(Kind);
    std::string Aside = SetAsideDamagedDatabase(TRegHive::CurrentUser, DbPath());
    ASSERT_NE(Aside, "") << Kind;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(Aside.rfind(DbPath() + ".corrupt-", 0), 0u) << Aside;
    EXPECT_EQ(ReadFile(Aside), Bytes) << Kind;
    EXPECT_FALSE(Store().KeyExists("Software")) << Kind;
    EXPECT_EQ(FileMode(DbPath()), 0600) << Kind;
    Store().OpenKey("Software", true, false)->WriteInteger("v", 1);  // the new one takes writes
    // The same second again: the name is made unique.
    WriteFile(DbPath(), "garbage again");
    std::string Second = SetAsideDamagedDatabase(TRegHive::CurrentUser, DbPath());
    EXPECT_NE(Second, Aside);
    EXPECT_EQ(ReadFile(Second), "garbage again");
  }

  std::filesystem::remove_all(FDir / "hive");
  EXPECT_EQ(SetAsideDamagedDatabase(TRegHive::CurrentUser, DbPath()), "");  // missing
  EXPECT_EQ(FileMode(DbPath()), -1);
  std::filesystem::create_directories(FDir / "hive");
  WriteFile(DbPath(), "");
  EXPECT_EQ(SetAsideDamagedDatabase(TRegHive::CurrentUser, DbPath()), "");  // empty
  Store().OpenKey("Software", true, false)->WriteInteger("v", 7);
  EXPECT_EQ(SetAsideDamagedDatabase(TRegHive::CurrentUser, DbPath()), "");  // sound
  EXPECT_EQ(Store().OpenKey("Software", false, true)->ReadInteger("v"), 7);
  std::filesystem::remove_all(FDir / "hive");
  std::filesystem::create_directories(DbPath());  // a folder in its place
  // A folder cannot be opened as a database, which proves nothing about damage, so the call throws
  // and leaves the folder where it is.
  EXPECT_THROW(SetAsideDamagedDatabase(TRegHive::CurrentUser, DbPath()), ERegistryException);
  EXPECT_TRUE(std::filesystem::is_directory(DbPath()));
}

namespace {
constexpr int WritesPerProcess = 1000;

// Starts this test program again as a writer process (RegistryWriterProcess below).
pid_t SpawnWriter(TRegHive AHive, const std::string& ADbPath, const std::string& APrefix) {
  std::vector<std::string> Env;
  for (char** Var = environ; *Var; ++Var) Env.emplace_back(*Var);
  Env.push_back("REGISTRY_WRITER_DB=" + ADbPath);
  Env.push_back("REGISTRY_WRITER_HIVE=" + std::to_string(static_cast<int>(AHive)));
  Env.push_back("REGISTRY_WRITER_PREFIX=" + APrefix);
  std::vector<char*> EnvPtrs;
  // The pointers are taken only after Env is complete, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (std::string& Var : Env) EnvPtrs.push_back(Var.data());
  EnvPtrs.push_back(nullptr);
  // The link is resolved in the new process before it changes its image, when it still refers to
  // this same test program.
  std::string Program = "/proc/self/exe";
  std::string Filter = "--gtest_filter=RegistryWriterProcess.Run";
  char* Argv[] = {Program.data(), Filter.data(), nullptr};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, 2, 1);  // its report goes beside this one's
  pid_t Pid = -1;
  int Rc = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv, EnvPtrs.data());
  posix_spawn_file_actions_destroy(&Actions);
  return Rc == 0 ? Pid : -1;
}

// True only if the process ended by itself with code 0. A death by signal counts as failure, and
// so does a failed check in the writer, which gtest turns into a nonzero exit code.
bool WaitSucceeded(pid_t APid) {
  int Status = 0;
  return waitpid(APid, &Status, 0) == APid && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}
}  // namespace

// The writer of the test below, run in a process of its own; skipped when run directly.
TEST(RegistryWriterProcess, Run) {
  const char* Db = std::getenv("REGISTRY_WRITER_DB");
  if (!Db) GTEST_SKIP() << "started only by TwoProcessesWritingTheSameKeyLoseNothing";
  // The other two variables are read without a check because SpawnWriter sets all three together.
  // The hive travels as the number of its enum value.
  auto Hive = static_cast<TRegHive>(std::atoi(std::getenv("REGISTRY_WRITER_HIVE")));
  std::string Prefix = std::getenv("REGISTRY_WRITER_PREFIX");
  TRegistryStore Reg(Hive, Db);
  auto Key = Reg.OpenKey("Software\\Shared", true, false);
  for (int I = 0; I < WritesPerProcess; ++I) Key->WriteInteger(Prefix + std::to_string(I), I);
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing) {
  for (TRegHive Hive : {TRegHive::CurrentUser, TRegHive::LocalMachine}) {
    SCOPED_TRACE(RegHiveName(Hive));
    std::string Path = FDir / (std::string(RegHiveName(Hive)) + "/registry.db");
    // Both also race to create the database and the key.
    pid_t First = SpawnWriter(Hive, Path, "first");
    pid_t Second = SpawnWriter(Hive, Path, "second");
    ASSERT_GT(First, 0);
    ASSERT_GT(Second, 0);
    EXPECT_TRUE(WaitSucceeded(First));
    EXPECT_TRUE(WaitSucceeded(Second));
    auto Key = TRegistryStore(Hive, Path).OpenKey("Software\\Shared", false, true);
    ASSERT_NE(Key, nullptr);
    // The prefixes keep the names of the two writers apart, so 2 times 1000 distinct values must
    // be there, and any write lost to the other process lowers the count.
    EXPECT_EQ(Key->GetValueNames().size(), 2u * WritesPerProcess);
    EXPECT_EQ(Key->ReadInteger("first999"), 999);
    EXPECT_EQ(Key->ReadInteger("second0"), 0);
  }
}
