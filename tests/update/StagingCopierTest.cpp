/*
 * Tests TStagingCopier, whose threads copy the files of a plan from the share to staged names
 * ahead of the caller, who then claims them one by one with Take. Each test writes the share files
 * through Plan, starts a copier on them and, where the outcome depends on a finished copy, waits
 * for it before calling Take. The copier's destructor removes what was not claimed, so several
 * tests keep it in an inner block and look at the folder after that block.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "FaultyFileSystem.h"
#include "TestSupport.h"
#include "update/StagingCopier.h"

namespace {

using TOutcome = TStagingCopier::TOutcome;

class StagingCopierTest : public ::testing::Test {
 protected:
  StagingCopierTest() { std::filesystem::create_directories(Client); }

  // A plan of the share files with these names (written with their names as
  // contents), each staged below the client folder under the same name.
  std::vector<TStagingCopier::TCopy> Plan(const std::vector<std::string>& ANames) {
    std::vector<TStagingCopier::TCopy> Result;
    for (const std::string& Name : ANames) {
      // Makes the folders on the share only, such as share/sub/deeper; those below the client
      // folder are left for the copier to make.
      std::filesystem::create_directories(std::filesystem::path(Share + "/" + Name).parent_path());
      WriteFile(Share + "/" + Name, Name);
      Result.push_back({Share + "/" + Name, Staged(Name)});
    }
    return Result;
  }
  std::string Staged(const std::string& AName) const { return Client + "/" + AName + ".~new"; }
  static bool Exists(const std::string& APath) { return std::filesystem::exists(APath); }
  // Waits up to five seconds for the condition, as copies running ahead make it
  // true. (A copy that no thread has started yet would be left to the caller.)
  template <class TCondition>
  static bool Eventually(TCondition ACondition) {
    // 500 rounds of 10 ms make the five seconds; the condition is tested once more after the loop,
    // so one that comes true during the last sleep still counts.
    for (int I = 0; I < 500 && !ACondition(); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ACondition();
  }
  bool Appears(const std::string& AName) const {
    return Eventually([&] { return Exists(Staged(AName)); });
  }

  // Must stay ahead of Share and Client, which are built from it in the order of declaration.
  TTempDir Dir;
  const std::string Share = Dir / "share";
  const std::string Client = Dir / "client";
};

TEST_F(StagingCopierTest, CopiesAreTakenInPlanOrderWithTheirFolders) {
  TStagingCopier Copier(Plan({"a.bpl", "sub/deeper/b.bpl", "c.bpl"}), 2, 32);
  for (const char* Name : {"a.bpl", "sub/deeper/b.bpl", "c.bpl"})
    ASSERT_TRUE(Appears(Name)) << Name;
  // Asking out of turn uses nothing up: the same name is still Copied below, once a.bpl has been
  // taken.
  EXPECT_EQ(Copier.Take(Staged("sub/deeper/b.bpl")), TOutcome::NotCopied);  // not the next one
  EXPECT_EQ(Copier.Take(Staged("a.bpl")), TOutcome::Copied);
  EXPECT_EQ(Copier.Take(Staged("sub/deeper/b.bpl")), TOutcome::Copied);
  EXPECT_EQ(ReadFile(Staged("sub/deeper/b.bpl")), "sub/deeper/b.bpl");
  EXPECT_EQ(Copier.Take(Staged("c.bpl")), TOutcome::Copied);
  EXPECT_EQ(Copier.Take(Staged("c.bpl")), TOutcome::NotCopied);  // taken already
}

TEST_F(StagingCopierTest, AStagedNameThatExistsIsLeftToTheCaller) {
  WriteFile(Staged("a.bpl"), "staged before");
  {
    TStagingCopier Copier(Plan({"a.bpl"}), 2, 32);
    EXPECT_EQ(Copier.Take(Staged("a.bpl")), TOutcome::NotCopied);
  }
  // Read after the copier is gone: neither its threads nor its cleanup may touch a staged file
  // that it did not make.
  EXPECT_EQ(ReadFile(Staged("a.bpl")), "staged before");
}

TEST_F(StagingCopierTest, CopiesNeverTakenAreRemovedWithTheFoldersTheyMade) {
  std::filesystem::create_directories(Client + "/old");
  {
    // The plan mixes a copy that will be taken, one in a folder that exists and two in folders
    // that the copier has to make, new and new/inner.
    TStagingCopier Copier(Plan({"a.bpl", "old/b.bpl", "new/inner/c.bpl", "new/d.bpl"}), 2, 32);
    for (const char* Name : {"a.bpl", "old/b.bpl", "new/inner/c.bpl", "new/d.bpl"})
      ASSERT_TRUE(Appears(Name)) << Name;
    EXPECT_EQ(Copier.Take(Staged("a.bpl")), TOutcome::Copied);
  }
  // Taking a copy hands it over to the caller, so the destructor leaves it.
  EXPECT_TRUE(Exists(Staged("a.bpl")));
  EXPECT_FALSE(Exists(Staged("old/b.bpl")));
  EXPECT_TRUE(Exists(Client + "/old"));  // it was there before
  EXPECT_FALSE(Exists(Client + "/new"));
}

TEST_F(StagingCopierTest, AFailedCopyIsReportedInItsTurnAndNothingAfterItStays) {
  // Declared outside the block so that the fault stays in force until the copier has been
  // destroyed.
  TFaultyFileSystem Files;
  Files.Fail(TFaultyFileSystem::TOp::Copy, "c.bpl");
  {
    TStagingCopier Copier(Plan({"a.bpl", "b.bpl", "c.bpl", "d.bpl", "e.bpl"}), 2, 32);
    // a, b and c were tried (copies start in plan order).
    ASSERT_TRUE(Eventually([&] { return Files.Calls(TFaultyFileSystem::TOp::Copy) >= 3; }));
    EXPECT_EQ(Copier.Take(Staged("a.bpl")), TOutcome::Copied);
    EXPECT_EQ(Copier.Take(Staged("b.bpl")), TOutcome::Copied);
    // The failure waits for its turn: a.bpl and b.bpl are still handed out as Copied, even if
    // c.bpl failed before they were taken.
    EXPECT_EQ(Copier.Take(Staged("c.bpl")), TOutcome::Failed);
  }
  EXPECT_TRUE(Exists(Staged("b.bpl")));
  // Whether d.bpl and e.bpl were copied before the failure depends on the threads; in either case
  // they must be gone now.
  for (const char* Name : {"c.bpl", "d.bpl", "e.bpl"}) EXPECT_FALSE(Exists(Staged(Name))) << Name;
}

TEST_F(StagingCopierTest, WithoutThreadsEveryCopyIsLeftToTheCaller) {
  // With a thread count of 0 no copy runs ahead, so Take answers at once and no staged file is
  // made.
  TStagingCopier Copier(Plan({"a.bpl", "b.bpl"}), 0, 32);
  EXPECT_EQ(Copier.Take(Staged("a.bpl")), TOutcome::NotCopied);
  EXPECT_EQ(Copier.Take(Staged("b.bpl")), TOutcome::NotCopied);
  EXPECT_FALSE(Exists(Staged("a.bpl")));
}

}  // namespace
