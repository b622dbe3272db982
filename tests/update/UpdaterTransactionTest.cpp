#include "update/UpdaterTransaction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "FaultyFileSystem.h"
#include "TestSupport.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "platform/SysExceptions.h"

namespace {

using TNames = std::vector<std::string>;

class UpdaterTransactionTest : public ::testing::Test {
 protected:
  UpdaterTransactionTest() {
    std::filesystem::create_directories(Dir / "log");
    LogFolder = Dir / "log/";
    TUpdaterTransaction::GlobalInitInstance();
  }
  ~UpdaterTransactionTest() override {
    TUpdaterTransaction::GlobalFreeInstance();
    LogFolder = FSavedLogFolder;
  }

  std::string P(const std::string& AName) const { return Dir / AName; }
  // Writes the file and records it: ".~new" as a copy, ".~del" as a removal.
  void Stage(const std::string& AName, const std::string& AContent) {
    WriteFile(P(AName), AContent);
    bool IsNew = AName.size() > 5 && AName.substr(AName.size() - 5) == NewFileSuffix;
    TUpdaterTransaction::GlobalAddChange(P(AName), IsNew ? actCopy : actDelete);
  }
  TNames Files() const {
    TNames Names;
    for (auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
      if (Entry.is_regular_file()) Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  std::string Read(const std::string& AName) const { return ReadFile(P(AName)); }
  std::string LogText() const { return ReadFile(LogFolder + LogFileName()); }

  TTempDir Dir;

 private:
  std::string FSavedLogFolder = LogFolder;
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

TEST_F(UpdaterTransactionTest, CommitMovesCopiesIntoPlaceThenDeletesOldFiles) {
  Stage("A.dll.~del", "old");
  chmod(P("A.dll.~del").c_str(), 0444);
  Stage("A.dll.~new", "new");
  Stage("Z.dll.~new", "added");
  Stage("Y.dll.~del", "removed");
  TUpdaterTransaction::GlobalCommitChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll", "Z.dll"}));
  EXPECT_EQ(Read("A.dll"), "new");
  EXPECT_EQ(TUpdaterTransaction::Instance()->CommittedChanges(), (TNames{P("A.dll"), P("Z.dll")}));
  EXPECT_EQ(TUpdaterTransaction::Instance()->Changes().size(), 4u);  // the lists stay
}

TEST_F(UpdaterTransactionTest, ATargetInTheWayFailsTheCommitAndRollbackRestoresEveryOldFile) {
  Stage("A.dll.~del", "old A");
  Stage("A.dll.~new", "new A");
  WriteFile(P("B.dll"), "in the way");
  Stage("B.dll.~new", "new B");
  Stage("C.dll.~del", "old C");
  std::string Message;
  try {
    TUpdaterTransaction::GlobalCommitChanges();
  } catch (const ENError& E) {
    Message = E.Msg();
    EXPECT_EQ(E.Code(), -1);
  }
  EXPECT_EQ(Message, "Не удалось скопировать файл: " + P("B.dll"));
  EXPECT_NE(LogText().find(" ENError: Не удалось скопировать файл: " + P("B.dll") + "\r\n"), std::string::npos);
  TUpdaterTransaction::GlobalRollbackChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll", "A.dll.~new", "B.dll", "B.dll.~new", "C.dll"}));
  EXPECT_EQ(Read("A.dll"), "old A");
  EXPECT_EQ(Read("A.dll.~new"), "new A");
  EXPECT_EQ(Read("C.dll"), "old C");
}

TEST_F(UpdaterTransactionTest, AFailedDeleteOfAnOldFileLosesNoFile) {
  Stage("X.dll.~del", "old X");
  Stage("X.dll.~new", "new X");
  Stage("Y.dll.~del", "old Y");
  Stage("Z.dll.~new", "new Z");
  TFaultyFileSystem Files;
  Files.Fail(TFaultyFileSystem::TOp::SetReadOnly, "Y.dll.~del");
  EXPECT_THROW(TUpdaterTransaction::GlobalCommitChanges(), EOSError);
  TUpdaterTransaction::GlobalRollbackChanges();
  // X's old version was deleted before Y failed: X keeps the new one. Z was new and
  // goes back to staged; Y is restored.
  EXPECT_EQ(this->Files(), (TNames{"X.dll", "Y.dll", "Z.dll.~new"}));
  EXPECT_EQ(Read("X.dll"), "new X");
  EXPECT_EQ(Read("Y.dll"), "old Y");
}

TEST_F(UpdaterTransactionTest, RollbackAfterACompleteCommitKeepsTheNewVersions) {
  Stage("A.dll.~del", "old");
  Stage("A.dll.~new", "new");
  Stage("N.dll.~new", "added");
  TUpdaterTransaction::GlobalCommitChanges();
  TUpdaterTransaction::GlobalRollbackChanges();
  EXPECT_EQ(Files(), (TNames{"A.dll", "N.dll.~new"}));
  EXPECT_EQ(Read("A.dll"), "new");
}

TEST_F(UpdaterTransactionTest, MoveAsideRenamesAndRecordsOnlyWhatItMoved) {
  WriteFile(P("a.dll"), "old");
  WriteFile(P("b.dll"), "old");
  WriteFile(P("b.dll.~del"), "in the way");
  EXPECT_TRUE(TUpdaterTransaction::MoveAside(P("a.dll")));
  EXPECT_FALSE(TUpdaterTransaction::MoveAside(P("b.dll")));
  EXPECT_FALSE(TUpdaterTransaction::MoveAside(P("missing.dll")));
  ASSERT_EQ(TUpdaterTransaction::Instance()->Changes().size(), 1u);
  EXPECT_EQ(TUpdaterTransaction::Instance()->Changes()[0].FileName, P("a.dll.~del"));
  EXPECT_EQ(TUpdaterTransaction::Instance()->Changes()[0].Action, actDelete);
  EXPECT_EQ(Files(), (TNames{"a.dll.~del", "b.dll", "b.dll.~del"}));
}

TEST_F(UpdaterTransactionTest, DeleteFileForcedRaisesOnlyWhenTheAttributeCannotBeCleared) {
  WriteFile(P("ro"), "x");
  chmod(P("ro").c_str(), 0444);
  TUpdaterTransaction::DeleteFileForced(P("ro"));
  EXPECT_FALSE(std::filesystem::exists(P("ro")));
  EXPECT_THROW(TUpdaterTransaction::DeleteFileForced(P("missing")), EOSError);
  WriteFile(P("held"), "x");
  TFaultyFileSystem Files;
  Files.Fail(TFaultyFileSystem::TOp::Delete, "held");
  EXPECT_NO_THROW(TUpdaterTransaction::DeleteFileForced(P("held")));
  EXPECT_TRUE(std::filesystem::exists(P("held")));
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
