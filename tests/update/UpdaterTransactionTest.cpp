#include "update/UpdaterTransaction.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <utility>

#include "FaultyFileSystem.h"
#include "TestSupport.h"
#include "common/ClientNames.h"
#include "common/RunLog.h"
#include "settings/ClientIniParams.h"
#include "jobs/NError.h"
#include "platform/OSError.h"
#include "platform/SysExceptions.h"

namespace {

using TNames = std::vector<std::string>;

class UpdaterTransactionTest : public ::testing::Test {
 protected:
  UpdaterTransactionTest() {
    std::filesystem::create_directories(Dir / "log");
    LogFolder = Dir / "log/";
    TUpdaterTransaction::GlobalInitInstance(Dir.Path());
    // A file in use is waited for a second (the Windows build counts a refused
    // access as one).
    SetLockWait(1);
  }
  ~UpdaterTransactionTest() override {
    TUpdaterTransaction::GlobalFreeInstance();
    LogFolder = FSavedLogFolder;
    ConnectionIniPath = FSavedIniPath;
    ResetConnectionSettings();
  }

  // The wait for files in use, in the connection settings beside the folder.
  void SetLockWait(int ASeconds) {
    WriteFile(Settings / "Nerim2Clnt.ini", "[SERVER]\r\nClientFolderLockWait=" + std::to_string(ASeconds) + "\r\n");
    ConnectionIniPath = Settings / "Nerim2Clnt.ini";
    ResetConnectionSettings();
  }

  std::string P(const std::string& AName) const { return Dir / AName; }
  // Writes the staged copy of the target and records it.
  void Stage(const std::string& ATarget, const std::string& AContent) {
    WriteFile(P(ATarget) + NewFileSuffix, AContent);
    TUpdaterTransaction::GlobalAddChange(P(ATarget) + NewFileSuffix, actCopy);
  }
  // Records the target (which stays) to be replaced or removed.
  void Aside(const std::string& ATarget) { TUpdaterTransaction::MoveAside(P(ATarget)); }
  // The files of the folder, without the updater's own folder.
  TNames Files() const {
    TNames Names;
    for (auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
      if (Entry.is_regular_file()) Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  bool JournalExists() const { return std::filesystem::exists(P(".~updater/journal")); }
  std::string Read(const std::string& AName) const { return ReadFile(P(AName)); }
  std::string LogText() const { return ReadRunLog(LogFolder + LogFileName()); }

  TTempDir Dir;
  TTempDir Settings;

 private:
  std::string FSavedLogFolder = LogFolder;
  std::string FSavedIniPath = ConnectionIniPath;
};

TEST_F(UpdaterTransactionTest, ANameIsRecordedOnceWithItsFirstAction) {
  TUpdaterTransaction& T = *TUpdaterTransaction::Instance();
  T.AddChange("b.dll.~new", actCopy);
  T.AddChange("A.dll.~new", actCopy);
  T.AddChange("A.dll.~new", actDelete);
  T.AddChange("a.DLL.~new", actDelete);
  T.AddChange("a.dll.~del", actDelete);
  ASSERT_EQ(T.Changes().size(), 3u);
  EXPECT_EQ(T.Changes()[0].FileName, "a.dll.~del");
  EXPECT_EQ(T.Changes()[1].FileName, "A.dll.~new");
  EXPECT_EQ(T.Changes()[1].Action, actCopy);
  EXPECT_EQ(T.Changes()[2].FileName, "b.dll.~new");
}

TEST_F(UpdaterTransactionTest, WithoutAnInstanceNothingIsRecordedAndTheCommitDoesNothing) {
  TUpdaterTransaction::GlobalFreeInstance();
  WriteFile(P("a.dll.~new"), "new");
  TUpdaterTransaction::GlobalAddChange(P("a.dll.~new"), actCopy);
  EXPECT_EQ(TUpdaterTransaction::Instance(), nullptr);
  TUpdaterTransaction::GlobalCommitChanges();
  ASSERT_NE(TUpdaterTransaction::Instance(), nullptr);
  EXPECT_TRUE(TUpdaterTransaction::Instance()->Changes().empty());
  EXPECT_EQ(Files(), TNames{"a.dll.~new"});
  // A new instance starts empty.
  TUpdaterTransaction::GlobalAddChange(P("a.dll.~new"), actCopy);
  TUpdaterTransaction::GlobalInitInstance();
  EXPECT_TRUE(TUpdaterTransaction::Instance()->Changes().empty());
}

TEST_F(UpdaterTransactionTest, StagingLeavesEveryTargetInPlace) {
  WriteFile(P("a.dll"), "old");
  WriteFile(P("a.dll.~del"), "stale");
  Aside("a.dll");
  Stage("a.dll", "new");
  ASSERT_EQ(TUpdaterTransaction::Instance()->Changes().size(), 2u);
  EXPECT_EQ(TUpdaterTransaction::Instance()->Changes()[0].FileName, P("a.dll.~del"));
  EXPECT_EQ(TUpdaterTransaction::Instance()->Changes()[0].Action, actDelete);
  EXPECT_EQ(Files(), (TNames{"a.dll", "a.dll.~new"}));
  EXPECT_EQ(Read("a.dll"), "old");
}

TEST_F(UpdaterTransactionTest, CommitSwapsEveryChangeInThenDeletesTheOldVersions) {
  WriteFile(P("A.dll"), "old");
  MakeReadOnly(P("A.dll"));
  Aside("A.dll");
  Stage("A.dll", "new");
  Stage("Z.dll", "added");
  WriteFile(P("Y.dll"), "removed");
  Aside("Y.dll");
  TUpdaterTransaction::GlobalCommitChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll", "Z.dll"}));
  EXPECT_EQ(Read("A.dll"), "new");
  EXPECT_EQ(Read("Z.dll"), "added");
  EXPECT_EQ(TUpdaterTransaction::Instance()->CommittedChanges(), (TNames{P("A.dll"), P("Z.dll")}));
  EXPECT_EQ(TUpdaterTransaction::Instance()->Changes().size(), 4u);  // the lists stay
  EXPECT_FALSE(JournalExists());
}

TEST_F(UpdaterTransactionTest, ATargetInTheWayFailsTheCommitAndRollbackPutsEveryChangeBack) {
  WriteFile(P("A.dll"), "old A");
  Aside("A.dll");
  Stage("A.dll", "new A");
  WriteFile(P("B.dll"), "in the way");
  Stage("B.dll", "new B");
  WriteFile(P("C.dll"), "old C");
  Aside("C.dll");
  std::string Message;
  try {
    TUpdaterTransaction::GlobalCommitChanges();
  } catch (const ENError& E) {
    Message = E.Msg();
    EXPECT_EQ(E.Code(), -1);
  }
  EXPECT_EQ(Message, "Не удалось скопировать файл: " + P("B.dll"));
  EXPECT_NE(LogText().find(" ENError: Не удалось скопировать файл: " + P("B.dll") + "\r\n"), std::string::npos);
  EXPECT_TRUE(JournalExists());
  TUpdaterTransaction::GlobalRollbackChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll", "A.dll.~new", "B.dll", "B.dll.~new", "C.dll"}));
  EXPECT_EQ(Read("A.dll"), "old A");
  EXPECT_EQ(Read("A.dll.~new"), "new A");
  EXPECT_EQ(Read("C.dll"), "old C");
  EXPECT_FALSE(JournalExists());
}

// Once every change is in, the update is complete: an old version that cannot be
// deleted is left for a later run and undoes nothing.
TEST_F(UpdaterTransactionTest, AnOldVersionThatCannotBeDeletedLeavesTheUpdateComplete) {
  WriteFile(P("X.dll"), "old X");
  Aside("X.dll");
  Stage("X.dll", "new X");
  WriteFile(P("Y.dll"), "old Y");
  Aside("Y.dll");
  Stage("Z.dll", "new Z");
  TFaultyFileSystem Faulty;
  Faulty.Fail(TFaultyFileSystem::TOp::Delete, "Y.dll.~del");
  EXPECT_NO_THROW(TUpdaterTransaction::GlobalCommitChanges());
  EXPECT_EQ(Files(), (TNames{"X.dll", "Y.dll.~del", "Z.dll"}));
  EXPECT_EQ(Read("X.dll"), "new X");
  EXPECT_NE(LogText().find("Не удалось удалить файл: " + P("Y.dll.~del")), std::string::npos);
  EXPECT_FALSE(JournalExists());
}

// Many old versions are deleted on two threads: each one that stays is logged with
// its reason, whichever thread met it, and the others are gone.
TEST_F(UpdaterTransactionTest, OldVersionsThatStayAmongManyAreEachLoggedWithTheirReason) {
  TNames Expected;
  for (int I = 0; I < 40; ++I) {
    std::string Name = "P" + std::to_string(100 + I) + ".bpl";
    WriteFile(P(Name), "old " + Name);
    Aside(Name);
    Stage(Name, "new " + Name);
    Expected.push_back(Name);
  }
  TFaultyFileSystem Faulty;
  Faulty.Fail(TFaultyFileSystem::TOp::Delete, "P110.bpl.~del", 1, INT_MAX, EBUSY);
  Faulty.Fail(TFaultyFileSystem::TOp::Delete, "P125.bpl.~del", 1, INT_MAX, EACCES);
  EXPECT_NO_THROW(TUpdaterTransaction::GlobalCommitChanges());
  Expected.insert(Expected.end(), {"P110.bpl.~del", "P125.bpl.~del"});
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Files(), Expected);
  EXPECT_EQ(Read("P125.bpl"), "new P125.bpl");
  std::string Log = LogText();
  for (const auto& [Name, Code] : {std::pair<const char*, int>{"P110.bpl.~del", EBUSY}, {"P125.bpl.~del", EACCES}})
    EXPECT_NE(Log.find("Не удалось удалить файл: " + P(Name) + " (" + SysErrorMessage(Code) + ")"), std::string::npos)
        << Log;
}

TEST_F(UpdaterTransactionTest, RollbackAfterACompleteCommitKeepsTheNewVersions) {
  WriteFile(P("A.dll"), "old");
  Aside("A.dll");
  Stage("A.dll", "new");
  Stage("N.dll", "added");
  TUpdaterTransaction::GlobalCommitChanges();
  TUpdaterTransaction::GlobalRollbackChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll", "N.dll.~new"}));
  EXPECT_EQ(Read("A.dll"), "new");
}

// A file system without hard links keeps the old version by a rename instead.
TEST_F(UpdaterTransactionTest, WithoutLinksTheOldVersionIsRenamedAside) {
  WriteFile(P("A.dll"), "old");
  Aside("A.dll");
  Stage("A.dll", "new");
  TFaultyFileSystem Faulty;
  Faulty.Fail(TFaultyFileSystem::TOp::Link, "", 1, INT_MAX, EPERM);
  TUpdaterTransaction::GlobalCommitChanges();
  EXPECT_EQ(Files(), TNames{"A.dll"});
  EXPECT_EQ(Read("A.dll"), "new");
  EXPECT_GE(Faulty.Calls(TFaultyFileSystem::TOp::Rename), 2);
}

// A file in use may be released in a moment; one that stays in use fails the run
// with the file named, and nothing changes.
TEST_F(UpdaterTransactionTest, AnOldVersionInUseIsTriedThreeTimes) {
  WriteFile(P("A.dll"), "old");
  Aside("A.dll");
  Stage("A.dll", "new");
  {
    TFaultyFileSystem Faulty;
    Faulty.Fail(TFaultyFileSystem::TOp::Link, "A.dll", 1, 1, EBUSY);
    TUpdaterTransaction::GlobalCommitChanges();
    EXPECT_EQ(Faulty.Calls(TFaultyFileSystem::TOp::Link), 2);
  }
  EXPECT_EQ(Read("A.dll"), "new");

  WriteFile(P("B.dll"), "old");
  TUpdaterTransaction::GlobalInitInstance(Dir.Path());
  Aside("B.dll");
  Stage("B.dll", "new");
  TFaultyFileSystem Faulty;
  Faulty.Fail(TFaultyFileSystem::TOp::Link, "B.dll", 1, INT_MAX, EBUSY);
  try {
    TUpdaterTransaction::GlobalCommitChanges();
    ADD_FAILURE() << "the commit went through";
  } catch (const ENError& E) {
    EXPECT_EQ(E.Msg(), "Не удалось обновить файл: " + P("B.dll"));
  }
  EXPECT_EQ(Faulty.Calls(TFaultyFileSystem::TOp::Link), TUpdaterTransaction::KeepOldAttempts);
  TUpdaterTransaction::GlobalRollbackChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll", "B.dll", "B.dll.~new"}));
  EXPECT_EQ(Read("B.dll"), "old");
}

// A program that holds a file for a moment (a scanner that opened a file just
// written) is waited for beyond the three attempts, within the lock wait: the
// swap's two steps, the delete of a stale old version and the delete of the old
// versions after the commit each ride it out. Held longer, the run fails with the
// file named and the folder as it was.
TEST_F(UpdaterTransactionTest, AFileHeldForAMomentIsWaitedForWithinTheLockWait) {
  SetLockWait(3);  // pauses of 0.5, 1 and 1.5 s: four attempts
  struct Case {
    const char* Name;
    TFaultyFileSystem::TOp Op;
    const char* Path;
  };
  const Case Cases[] = {
      {"the old version kept", TFaultyFileSystem::TOp::Link, "A.dll"},
      {"the new version put in", TFaultyFileSystem::TOp::Rename, "A.dll.~new"},
      {"a stale old version deleted", TFaultyFileSystem::TOp::Delete, "A.dll.~del"},
  };
  for (const Case& C : Cases)
    for (int Held : {3, 4}) {
      SCOPED_TRACE(C.Name + std::string(", held for attempts: ") + std::to_string(Held));
      for (const std::string& Name : Files()) std::filesystem::remove(P(Name));
      TUpdaterTransaction::GlobalInitInstance(Dir.Path());
      WriteFile(P("A.dll"), "old");
      WriteFile(P("A.dll.~del"), "stale");
      TFaultyFileSystem Faulty;
      Faulty.Fail(C.Op, C.Path, 1, Held, EBUSY);
      std::string Failure;
      try {
        Aside("A.dll");
        Stage("A.dll", "new");
        TUpdaterTransaction::GlobalCommitChanges();
      } catch (const Exception& E) {
        Failure = E.Message();
        TUpdaterTransaction::GlobalRollbackChanges();
      }
      if (Held < 4) {
        EXPECT_EQ(Failure, "");
        EXPECT_EQ(Files(), TNames{"A.dll"});
        EXPECT_EQ(Read("A.dll"), "new");
      } else {
        EXPECT_NE(Failure.find(P("A.dll")), std::string::npos) << Failure;
        EXPECT_EQ(Read("A.dll"), "old");
        EXPECT_FALSE(JournalExists());
      }
    }
}

// After the commit an old version held for a moment goes once it is let go.
TEST_F(UpdaterTransactionTest, AnOldVersionHeldAfterTheCommitGoesOnceLetGo) {
  WriteFile(P("A.dll"), "old");
  Aside("A.dll");
  Stage("A.dll", "new");
  TFaultyFileSystem Faulty;
  Faulty.Fail(TFaultyFileSystem::TOp::Delete, "A.dll.~del", 1, 1, EBUSY);
  TUpdaterTransaction::GlobalCommitChanges();
  EXPECT_EQ(Files(), TNames{"A.dll"});
  EXPECT_EQ(Read("A.dll"), "new");
}

// The attribute is touched only where a delete was refused for it: a read-only file
// that the folder lets go is deleted without it.
TEST_F(UpdaterTransactionTest, DeleteFileForcedDeletesFirst) {
#ifndef _WIN32
  // (Windows refuses to delete a read-only file whatever its folder allows.)
  WriteFile(P("ro"), "x");
  MakeReadOnly(P("ro"));
  {
    TFaultyFileSystem Faulty;
    Faulty.Fail(TFaultyFileSystem::TOp::SetReadOnly, "");
    EXPECT_TRUE(TUpdaterTransaction::DeleteFileForced(P("ro")));
    EXPECT_EQ(Faulty.Calls(TFaultyFileSystem::TOp::SetReadOnly), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(P("ro")));
#endif
  EXPECT_FALSE(TUpdaterTransaction::DeleteFileForced(P("missing")));
  EXPECT_EQ(GetLastOSError(), ENOENT);
  // Refused once for the attribute: cleared, then deleted.
  WriteFile(P("refused"), "x");
  MakeReadOnly(P("refused"));
  TFaultyFileSystem Faulty;
  Faulty.Fail(TFaultyFileSystem::TOp::Delete, "refused", 1, 1, EACCES);
  EXPECT_TRUE(TUpdaterTransaction::DeleteFileForced(P("refused")));
  EXPECT_EQ(Faulty.Calls(TFaultyFileSystem::TOp::SetReadOnly), 1);
  // Refused for another reason: stays, and the reason is kept.
  WriteFile(P("held"), "x");
  Faulty.Fail(TFaultyFileSystem::TOp::Delete, "held", 1, INT_MAX, EBUSY);
  EXPECT_FALSE(TUpdaterTransaction::DeleteFileForced(P("held")));
  EXPECT_EQ(GetLastOSError(), EBUSY);
  EXPECT_TRUE(std::filesystem::exists(P("held")));
}

TEST_F(UpdaterTransactionTest, AFailureForLackOfSpaceRemovesWhatTheRunWrote) {
  for (int Failure : {ENOSPC, EIO}) {
    TUpdaterTransaction::GlobalInitInstance(Dir.Path());
    Stage("A.dll", "new");
    TUpdaterTransaction::GlobalNoteWritten(P("A.dll.~new"));
    WriteFile(P("B.dll.~new"), "partial");
    TUpdaterTransaction::GlobalNoteWritten(P("B.dll.~new"));
    TUpdaterTransaction::GlobalNoteFailure(Failure);
    TUpdaterTransaction::GlobalRollbackChanges();
    TNames Expected = Failure == ENOSPC ? TNames{} : TNames{"A.dll.~new", "B.dll.~new"};
    EXPECT_EQ(Files(), Expected) << Failure;
  }
}

TEST_F(UpdaterTransactionTest, LeftoversGoOnlyAfterASuccessfulCommit) {
  WriteFile(P("old.bpl.~new"), "stale");
  WriteFile(P("gone.bpl.~del"), "stale");
  WriteFile(P("A.dll.~new"), "reused");
  for (const char* Name : {"old.bpl.~new", "gone.bpl.~del", "A.dll.~new"})
    TUpdaterTransaction::GlobalNoteLeftover(P(Name));
  TUpdaterTransaction::GlobalAddChange(P("A.dll.~new"), actCopy);
  TUpdaterTransaction::GlobalRollbackChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll.~new", "gone.bpl.~del", "old.bpl.~new"}));
  TUpdaterTransaction::GlobalCommitChanges();
  EXPECT_EQ(Files(), TNames{"A.dll"});
}

TEST(StagingNames, AreTheTwoSuffixesInAnyCase) {
  struct Case {
    const char* Name;
    bool Staging;
  };
  const Case Cases[] = {{"a.dll.~new", true}, {"a.dll.~DEL", true}, {".~new", true},
                        {"a.dll", false},     {"a.~ne", false},     {"a.dll.~new.bak", false}};
  for (const Case& C : Cases) EXPECT_EQ(IsStagingName(C.Name), C.Staging) << C.Name;
}

}  // namespace
