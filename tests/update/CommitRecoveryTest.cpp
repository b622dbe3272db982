// Power cuts and kills during a commit: the disk frozen at every step of a commit
// in turn, data that was never synced lost, then the start of the next run. Every
// name must hold its old or its new contents at the cut, and the next run must end
// with the whole update in or the whole update out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "FaultyFileSystem.h"
#include "TestSupport.h"
#include "common/RunLog.h"
#include "platform/FileLock.h"
#include "update/ClientFolderGuard.h"
#include "update/CommitJournal.h"
#include "update/UpdaterTransaction.h"

namespace {

namespace fs = std::filesystem;

// One file of the client folder: its contents before and after the update (empty:
// no such file).
struct TVersion {
  std::string Old;
  std::string New;
};

class CommitRecoveryTest : public ::testing::Test {
 protected:
  CommitRecoveryTest() {
    fs::create_directories(Dir / "log");
    LogFolder = Dir / "log/";
  }
  ~CommitRecoveryTest() override {
    TUpdaterTransaction::GlobalFreeInstance();
    LogFolder = FSavedLogFolder;
  }

  std::string C(const std::string& AName) const { return NativeSeparators(Client + "/" + AName); }

  // The old client folder, as durable as anything written before the run, and
  // older than what the run stages.
  void PutOldClient() {
    fs::remove_all(Client);
    fs::create_directories(Client + "/sub");
    for (const auto& [Name, Version] : Files) {
      if (Version.Old.empty()) continue;
      WriteFile(C(Name), Version.Old);
      fs::last_write_time(C(Name), fs::last_write_time(C(Name)) - std::chrono::hours(24));
    }
  }
  // Stages the update through the installed file system, as the engines do.
  void StageUpdate() {
    TUpdaterTransaction::GlobalInitInstance(Client);
    for (const auto& [Name, Version] : Files) {
      if (!Version.Old.empty()) TUpdaterTransaction::MoveAside(C(Name));
      if (Version.New.empty()) continue;
      std::unique_ptr<TFileWriter> Writer = FileSystem().CreateFileWriter(C(Name) + NewFileSuffix);
      ASSERT_TRUE(Writer);
      ASSERT_TRUE(Writer->Write(Version.New.data(), Version.New.size()));
      TUpdaterTransaction::GlobalAddChange(C(Name) + NewFileSuffix, actCopy);
    }
  }
  // Every name holds a whole version; which ones hold the new one.
  std::map<std::string, bool> Versions() {
    std::map<std::string, bool> IsNew;
    for (const auto& [Name, Version] : Files) {
      std::string Now = fs::exists(C(Name)) ? ReadFile(C(Name)) : "";
      EXPECT_TRUE(Now == Version.Old || Now == Version.New) << Name << " holds \"" << Now << "\"";
      IsNew[Name] = Now == Version.New;
    }
    return IsNew;
  }
  // The staged and old-version names left in the client folder.
  std::vector<std::string> Staged(const char* ASuffix) const {
    std::vector<std::string> Names;
    for (auto& Entry : fs::recursive_directory_iterator(Client))
      if (Entry.path().string().ends_with(ASuffix)) Names.push_back(Entry.path().filename().string());
    return Names;
  }
  // The old client folder, the update staged and committed with the disk frozen
  // at the cut (the process dies there); whether the cut came before the end.
  bool CommitCutAt(int ACut) {
    PutOldClient();
    TFaultyFileSystem Disk;
    Disk.CrashAt(ACut);
    StageUpdate();
    try {
      TUpdaterTransaction::GlobalCommitChanges();
    } catch (const std::exception&) {
      // the process is dead from the cut on: what it did after does not count
    }
    TUpdaterTransaction::GlobalFreeInstance();
    Disk.LoseUnsyncedData();
    return Disk.Crashed();
  }
  bool JournalExists() const { return fs::exists(C(".~updater/journal")); }
  std::string LogText() const {
    return ReadRunLog(LogFolder + LogFileName());
  }

  TTempDir Dir;
  const std::string Client = Dir / "client";
  // Replaced, added, removed, and replaced in a sub-folder.
  const std::map<std::string, TVersion> Files = {{"A.bpl", {"old A", "new A"}},
                                                 {"B.bpl", {"", "new B"}},
                                                 {"C.bpl", {"old C", ""}},
                                                 {"MainController.exe", {"old main", "new main"}},
                                                 {"sub/E.bpl", {"old E", "new E"}}};

 private:
  std::string FSavedLogFolder = LogFolder;
};

TEST_F(CommitRecoveryTest, ACutAtAnyStepLeavesWholeVersionsAndTheNextRunEndsAllInOrAllOut) {
  int Steps = 0;
  for (int Cut = 1;; ++Cut) {
    SCOPED_TRACE("cut at change " + std::to_string(Cut));
    bool Crashed = CommitCutAt(Cut);
    Versions();
    bool Journal = JournalExists();
    RecoverClientFolder(Client);
    std::map<std::string, bool> After = Versions();
    bool AllNew = std::all_of(After.begin(), After.end(), [](auto& P) { return P.second; });
    bool AllOld = std::none_of(After.begin(), After.end(), [](auto& P) { return P.second; });
    // A journal promises complete staged files, so the update goes in.
    if (Journal) {
      EXPECT_TRUE(AllNew);
    }
    EXPECT_TRUE(AllNew || AllOld);
    EXPECT_TRUE(Staged(OldFileSuffix).empty());
    EXPECT_FALSE(JournalExists());
    if (!Crashed) {
      Steps = Cut;
      break;
    }
  }
  EXPECT_GT(Steps, 10);  // the cuts went through the whole commit
}

// A staged file that is torn or gone when the next run starts cannot be swapped
// in: the changes that were in go back, and the folder is the old one.
TEST_F(CommitRecoveryTest, AJournalWhoseStagedFileIsIncompleteIsRolledBack) {
  for (bool Deleted : {false, true}) {
    SCOPED_TRACE(Deleted ? "deleted" : "torn");
    fs::remove(LogFolder + LogFileName());
    int Cut = 1;
    // A cut after the first swap and before the last.
    for (; Cut < 200; ++Cut) {
      CommitCutAt(Cut);
      if (JournalExists() && ReadFile(C("A.bpl")) == "new A" && fs::exists(C("sub/E.bpl.~new"))) break;
    }
    ASSERT_LT(Cut, 200) << "no cut fell between the swaps";
    if (Deleted)
      fs::remove(C("sub/E.bpl.~new"));
    else
      WriteFile(C("sub/E.bpl.~new"), "torn");
    RecoverClientFolder(Client);
    std::map<std::string, bool> After = Versions();
    for (const auto& [Name, IsNew] : After) EXPECT_FALSE(IsNew) << Name;
    EXPECT_EQ(ReadFile(C("A.bpl.~new")), "new A");  // kept for the next run
    EXPECT_TRUE(Staged(OldFileSuffix).empty());
    EXPECT_FALSE(JournalExists());
    EXPECT_NE(LogText().find("Interrupted update rolled back: "), std::string::npos);
  }
}

TEST_F(CommitRecoveryTest, AJournalThatCannotBeTrustedIsRemovedAndNothingIsDone) {
  const char* Journals[] = {
      "not a journal\n",
      "ClientUpdater commit journal 2\nreplace 5 0 A.bpl\n",                 // cut short
      "ClientUpdater commit journal 2\nreplace 5 0 ../outside.bpl\nend\n",   // leads out
      "ClientUpdater commit journal 2\nremove 0 0 /etc/passwd\nend\n",       // absolute
      "ClientUpdater commit journal 2\nrename 0 0 A.bpl\nend\n",             // unknown kind
      "ClientUpdater commit journal 2\nreplace -5 0 A.bpl\nend\n",           // no size
      "ClientUpdater commit journal 1\nreplace 5 A.bpl\nend\n",              // another format
  };
  for (const char* Text : Journals) {
    SCOPED_TRACE(Text);
    PutOldClient();
    WriteFile(Dir / "outside.bpl", "outside");
    WriteFile(Dir / "outside.bpl.~new", "staged");
    fs::create_directories(C(".~updater"));
    WriteFile(C(".~updater/journal"), Text);
    RecoverClientFolder(Client);
    Versions();
    EXPECT_EQ(ReadFile(Dir / "outside.bpl"), "outside");
    EXPECT_FALSE(JournalExists());
    EXPECT_NE(LogText().find("Журнал обновления не читается: "), std::string::npos);
  }
}

TEST_F(CommitRecoveryTest, NamesWithLineBreaksSurviveTheJournal) {
  fs::create_directories(Client);
  std::vector<TJournalEntry> Entries = {{TJournalEntry::Replace, C("a\nb%c.bpl"), 7, 20240305140709120},
                                        {TJournalEntry::Remove, C("sub/\x1b[2J.bpl"), 0, 0}};
  TCommitJournal Journal(Client);
  Journal.Write(Entries);
  std::vector<TJournalEntry> Read;
  ASSERT_TRUE(Journal.Read(Read));
  ASSERT_EQ(Read.size(), 2u);
  for (size_t I = 0; I < 2; ++I) {
    EXPECT_EQ(Read[I].Kind, Entries[I].Kind);
    EXPECT_EQ(Read[I].Target, Entries[I].Target);
    EXPECT_EQ(Read[I].Size, Entries[I].Size);
    EXPECT_EQ(Read[I].Stamp, Entries[I].Stamp);
  }
  Journal.Remove();
  EXPECT_FALSE(Journal.Read(Read));
}

TEST_F(CommitRecoveryTest, ASecondRunIsKeptOutOfTheClientFolder) {
  fs::create_directories(Client);
  std::unique_ptr<TClientFolderGuard> First = TClientFolderGuard::Acquire(Client, 0);
  ASSERT_TRUE(First);
  EXPECT_FALSE(TClientFolderGuard::Acquire(Client, 100));
  First.reset();
  EXPECT_TRUE(TClientFolderGuard::Acquire(Client, 0));
  EXPECT_TRUE(fs::exists(C(".~updater/lock")));
}

}  // namespace
