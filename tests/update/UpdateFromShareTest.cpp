/*
 * Runs the share update engine on real files and checks three results of a run: the differences it
 * finds, the client folder it leaves, and the lines it logs. Tests fill the share and client
 * folders with chosen sizes and times, then go through short helpers that compare or update with a
 * fresh engine. An update stages new versions beside the old files as ".~new", commits them by
 * renaming, and rolls back when a step fails. File system objects created inside a test make
 * chosen operations fail, count calls, or rewrite a share file in mid-copy. Expected trees and
 * logs are compared whole, so a stray file or an extra log line fails a test.
 */
#include "update/UpdateFromShare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "FaultyFileSystem.h"
#include "UpdateFixture.h"
#include "common/NSysUtils.h"
#include "jobs/NError.h"
#include "platform/SysExceptions.h"

namespace {

using TFiles = std::vector<std::string>;

class UpdateFromShareTest : public TUpdateFixture {
 protected:
  // The engine rejects a share without servintf.dll, so each test starts with one. A test that
  // does not want it among the differences puts the same three bytes with time 0 into the client
  // folder.
  UpdateFromShareTest() { Put(Share + "/servintf.dll", "lib", 0); }

  // Each call builds a new engine, so a second run in a test knows only what the first left on
  // disk.
  std::shared_ptr<TUpdateFromShare> Engine() { return std::make_shared<TUpdateFromShare>(Share, false); }
  // UpdateFiles for CLIENT; the text of the ENError it raises, or "" when none.
  std::string Update() {
    // Only ENError becomes text. Any other exception leaves this helper and fails the test, so a
    // test that expects one has to call UpdateFiles itself.
    try {
      Engine()->UpdateFiles({"CLIENT"});
    } catch (const ENError& E) {
      return E.Msg();
    }
    return "";
  }
  // The differences that CompareFolders reports, as "copy <key>" / "delete <key>".
  TFiles Differences(std::shared_ptr<TUpdateFromShare> AEngine = nullptr) {
    // A default argument cannot call a member function of this object, so null stands for a fresh
    // engine.
    if (!AEngine) AEngine = Engine();
    TFiles Seen;
    // Keys are kept in the order of the callbacks, without sorting, so comparing the result checks
    // the order as well.
    AEngine->CompareFolders(AEngine->GetResourceMasks({"CLIENT"}), [&](const std::string& AKey, TActionUpdate A) {
      Seen.push_back((A == actCopy ? "copy " : "delete ") + AKey);
    });
    return Seen;
  }
};

TEST_F(UpdateFromShareTest, IdenticalFoldersGiveNoActionAndAnEmptyCommit) {
  // The last two arguments are seconds and milliseconds: both sides get 10.005 s and one byte,
  // hence no difference.
  Put(Share + "/a.bpl", "A", 10, 5);
  Put(Client + "/servintf.dll", "lib", 0);
  Put(Client + "/a.bpl", "A", 10, 5);
  EXPECT_EQ(Differences(), TFiles{});
  EXPECT_FALSE(Engine()->IsUpdateNeeded());
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(Tree(Client), (TFiles{"a.bpl", "servintf.dll"}));
  EXPECT_EQ(LogLines(), TFiles{});
}

TEST_F(UpdateFromShareTest, DifferencesAreCopiesInKeyOrderThenRemovals) {
  struct Case {
    const char* Name;
    int64_t ShareSeconds;
    int ShareMs;
    const char* ShareText;
    int64_t LocalSeconds;
    int LocalMs;
    const char* LocalText;
    // Says which text the client file must hold after the update: the share's when true, its own
    // when false.
    bool Copied;
  };
  const Case Cases[] = {
      {"same.bpl", 5, 0, "x", 5, 0, "x", false},
      {"onems.bpl", 5, 1, "x", 5, 2, "x", true},
      {"size.bpl", 5, 0, "xx", 5, 0, "x", true},
      {"content.bpl", 5, 0, "new", 5, 0, "old", false},  // size and time decide, not contents
      {"older.bpl", 4, 0, "x", 5, 0, "x", true},         // any other time is a difference
  };
  for (const Case& C : Cases) {
    Put(Share + "/" + C.Name, C.ShareText, C.ShareSeconds, C.ShareMs);
    Put(Client + "/" + C.Name, C.LocalText, C.LocalSeconds, C.LocalMs);
  }
  // Equal in size and time to the share's library, which keeps it out of the expected list.
  Put(Client + "/servintf.dll", "lib", 0);
  Put(Share + "/new.bpl", "n", 1);
  Put(Client + "/gone.bpl", "g", 1);
  // Missing from the share just like gone.bpl, but outside the masks: it must be neither reported
  // nor deleted.
  Put(Client + "/keep.txt", "not a client file", 1);
  // The table order does not matter here: "older" precedes "onems" because l sorts before n, and
  // the removal comes last although "gone" would sort first.
  EXPECT_EQ(Differences(), (TFiles{"copy new.bpl", "copy older.bpl", "copy onems.bpl", "copy size.bpl",
                                   "delete gone.bpl"}));
  EXPECT_TRUE(Engine()->IsUpdateNeeded());

  EXPECT_EQ(Update(), "");
  for (const Case& C : Cases)
    EXPECT_EQ(ReadFile(Client + "/" + C.Name), C.Copied ? C.ShareText : C.LocalText) << C.Name;
  EXPECT_EQ(Tree(Client), (TFiles{"content.bpl", "keep.txt", "new.bpl", "older.bpl", "onems.bpl", "same.bpl",
                                  "servintf.dll", "size.bpl"}));
  EXPECT_FALSE(Engine()->IsUpdateNeeded());  // copies keep the share's times
  EXPECT_EQ(LogLines(), (TFiles{"Копируется файл: new.bpl", "Копируется файл: older.bpl",
                                "Копируется файл: onems.bpl", "Копируется файл: size.bpl",
                                "Удаляется файл: gone.bpl"}));
}

TEST_F(UpdateFromShareTest, AnEmptyClientFolderReceivesEveryShareFileInItsFolders) {
  // The masks differ from the files in letter case and use both kinds of slash. "Reports\*.frx"
  // covers that one folder, so Reports/main.frx is copied and Reports/Old/skip.frx is not.
  SetMasks({"*.BPL", "servintf.dll", "Reports\\*.frx", "HELP/*.CHM"});
  Put(Share + "/a.bpl", "a", 1);
  Put(Share + "/Reports/main.frx", "r", 2);
  Put(Share + "/Reports/Old/skip.frx", "deeper than the mask", 2);
  Put(Share + "/HELP/x.CHM", "h", 3);
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(Tree(Client), (TFiles{"HELP/x.CHM", "Reports/main.frx", "a.bpl", "servintf.dll"}));
  EXPECT_EQ(ReadFile(Client + "/Reports/main.frx"), "r");
}

TEST_F(UpdateFromShareTest, AKeyInOtherLetterCaseReplacesTheLocalFile) {
  SetMasks({"servintf.dll", "Reports\\*.frx", "*.BPL"});
  Put(Share + "/Reports/A.FRX", "new report", 7);
  // Has no local counterpart, but its folder exists locally as "reports". The file must land there
  // as reports/B.frx, not in a second folder spelled "Reports".
  Put(Share + "/Reports/B.frx", "second", 7);
  Put(Share + "/Main.BPL", "new main", 7);
  Put(Client + "/reports/a.frx", "old report", 1);
  Put(Client + "/main.bpl", "old main", 1);
  Put(Client + "/servintf.dll", "lib", 0);
  // Keys carry the share's spelling with backslashes, even where the local file is spelled
  // otherwise.
  EXPECT_EQ(Differences(), (TFiles{"copy Main.BPL", "copy Reports\\A.FRX", "copy Reports\\B.frx"}));
  EXPECT_EQ(Update(), "");
  // Replaced files keep their local names: the contents of Main.BPL arrive in main.bpl. A file
  // system that tells case apart would otherwise end up with both.
  EXPECT_EQ(Tree(Client), (TFiles{"main.bpl", "reports/B.frx", "reports/a.frx", "servintf.dll"}));
  EXPECT_EQ(ReadFile(Client + "/reports/a.frx"), "new report");
  EXPECT_EQ(ReadFile(Client + "/main.bpl"), "new main");
  EXPECT_EQ(Differences(), TFiles{});
}

TEST_F(UpdateFromShareTest, TwoMasksOfOneFileStageItOnce) {
  SetMasks({"servintf.dll", "*.BPL", "A.BPL"});
  Put(Share + "/a.bpl", "new", 9);
  Put(Client + "/a.bpl", "old", 1);
  Put(Client + "/servintf.dll", "lib", 0);
  // CompareFolders does not merge overlapping masks: "*.BPL" and "A.BPL" each report a.bpl.
  // UpdateFiles therefore has to accept the same key twice.
  EXPECT_EQ(Differences(), (TFiles{"copy a.bpl", "copy a.bpl"}));
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(Tree(Client), (TFiles{"a.bpl", "servintf.dll"}));
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "new");
}

TEST_F(UpdateFromShareTest, AStagedCopyOfAnEarlierRunWithTheShareSizeAndTimeIsCommittedAsItIs) {
  Put(Share + "/a.bpl", "new", 9, 250);
  Put(Client + "/a.bpl", "old", 1);
  // Same size and time as the share file; other bytes show which one was committed.
  Put(Client + "/a.bpl.~new", "NEW", 9, 250);
  Put(Share + "/b.bpl", "fresh", 9);
  // Six bytes at 3 s against five bytes at 9 s on the share: neither size nor time fits, so this
  // staged copy must be replaced rather than committed.
  Put(Client + "/b.bpl.~new", "stale!", 3);
  // The read-only attribute must not keep the stale copy from being replaced.
  MakeReadOnly(Client + "/b.bpl.~new");
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "NEW");
  EXPECT_EQ(ReadFile(Client + "/b.bpl"), "fresh");
  EXPECT_EQ(Tree(Client), (TFiles{"a.bpl", "b.bpl", "servintf.dll"}));
}

// Staged names belong to the transaction and the updater's own folder to the
// updater: neither is compared, whatever the masks. Staged names that earlier runs
// left and this one does not use go once it has committed.
TEST_F(UpdateFromShareTest, TheUpdatersOwnFilesAreNeverComparedAndLeftoversGoAfterTheCommit) {
  // The staged names match "*.*" but not "*.bpl"; the outcome has to be the same for both.
  for (const char* Masks : {"*.*", "*.bpl"}) {
    SCOPED_TRACE(Masks);
    std::filesystem::remove_all(Client);
    // The second mask asks for the updater's folder by name, and its files must still stay out of
    // the comparison.
    SetMasks({Masks, ".~updater\\*"});
    Put(Share + "/a.bpl", "new", 9);
    Put(Client + "/a.bpl", "old", 1);
    Put(Client + "/a.bpl.~new", "new", 9);
    Put(Client + "/b.bpl.~del", "left over", 1);
    Put(Client + "/c.bpl.~new", "left over", 1);
    Put(Client + "/.~updater/lock", "", 1);
    // Must not reach the client: the expected tree holds the local lock but no journal.
    Put(Share + "/.~updater/journal", "not ours", 1);
    Put(Client + "/servintf.dll", "lib", 0);
    EXPECT_EQ(Differences(), TFiles{"copy a.bpl"});
    EXPECT_EQ(Update(), "");
    EXPECT_EQ(ReadFile(Client + "/a.bpl"), "new");
    EXPECT_EQ(Tree(Client), (TFiles{".~updater/lock", "a.bpl", "servintf.dll"}));
  }
}

TEST_F(UpdateFromShareTest, AShareThatCannotServeFailsBeforeAnythingIsCatalogued) {
  struct Case {
    const char* Name;
    // Lambdas without captures convert to this plain function pointer, so the table can hold them
    // directly.
    void (*Break)(const std::string& AShare);
    const char* Before;
    const char* After;
  };
  const Case Cases[] = {
      {"missing folder", [](const std::string& S) { std::filesystem::remove_all(S); }, "Указанный путь: ",
       " не доступен. "},
      {"no servintf.dll", [](const std::string& S) { std::filesystem::remove(S + "/servintf.dll"); }, "Папка: ",
       " не содержит необходимых файлов."},
      {"servintf.dll only below the root",
       [](const std::string& S) {
         std::filesystem::create_directories(S + "/sub");
         std::filesystem::rename(S + "/servintf.dll", S + "/sub/servintf.dll");
       },
       "Папка: ", " не содержит необходимых файлов."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The previous case damaged the share, so it is rebuilt before the next one.
    std::filesystem::remove_all(Share);
    Put(Share + "/servintf.dll", "lib", 0);
    Put(Share + "/a.bpl", "new", 9);
    Put(Client + "/a.bpl", "old", 1);
    C.Break(Share);
    // No failure is set here; the object only counts. Creating it is enough to put it in the
    // engine's path, as nothing hands it to Engine().
    TFaultyFileSystem Counting;
    std::string Expected = C.Before + Share + C.After;
    EXPECT_EQ(Update(), Expected);
    EXPECT_EQ(Counting.Calls(TFaultyFileSystem::TOp::List), 0);
    // The log grows from case to case, so only its last line belongs to this run.
    EXPECT_EQ(LogLines().back(), Expected);
    EXPECT_EQ(Tree(Client), TFiles{"a.bpl"});
    EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old");
  }
}

TEST_F(UpdateFromShareTest, TheLibraryOfTheShareMayBeSpelledInOtherCase) {
  std::filesystem::rename(Share + "/servintf.dll", Share + "/ServIntf.dll");
  Put(Share + "/a.bpl", "new", 9);
  EXPECT_EQ(Update(), "");
#ifdef _WIN32
  // A name that differs only in case is the same name there: either spelling stays.
  TFiles Files = Tree(Client);
  for (std::string& Name : Files) Name = LowerCase(Name);
  EXPECT_EQ(Files, (TFiles{"a.bpl", "servintf.dll"}));
#else
  // The client receives the share's spelling. Capitals sort before small letters in Tree(), which
  // puts ServIntf.dll first.
  EXPECT_EQ(Tree(Client), (TFiles{"ServIntf.dll", "a.bpl"}));
#endif
}

TEST_F(UpdateFromShareTest, AShareWithoutFilesOfTheMasksIsIncomplete) {
  // The share still has servintf.dll, but no file fits the mask. If an empty list counted as a
  // valid share, the client's a.bpl would look like a file to remove.
  SetMasks({"*.BPL"});
  Put(Client + "/a.bpl", "old", 1);
  EXPECT_EQ(Update(), "Папка: " + Share + " не содержит необходимых файлов.");
  EXPECT_EQ(Tree(Client), TFiles{"a.bpl"});
}

TEST_F(UpdateFromShareTest, TheShareFolderIsCleanedAndPassedOnAsASwitch) {
  // Both trailing slashes must go, since the cleaned path is also what the command line switch
  // carries.
  TUpdateFromShare Engine(Share + "//", true);
  EXPECT_EQ(Engine.UpdatePath(), Share);
  EXPECT_TRUE(Engine.ExShare());
  EXPECT_EQ(Engine.GetEngineParams(), "/UPDATESHAREPATH:" + Share);
  EXPECT_EQ(Engine.GetResNames(), (TFiles{"UPDATER", "CLIENT"}));
}

TEST_F(UpdateFromShareTest, AnEmptyShareFolderComparesNothing) {
  TUpdateFromShare Engine("", false);
  // An empty path means there is nothing to compare, unlike a path to a missing folder, which
  // raises an error.
  EXPECT_FALSE(Engine.IsUpdateNeeded());
  EXPECT_NO_THROW(Engine.UpdateFiles({"CLIENT"}));
}

TEST_F(UpdateFromShareTest, TheProgressWindowCountsEveryDifference) {
  ShowUpdateProgress = true;
  Put(Share + "/a.bpl", "a", 2);
  Put(Client + "/z.bpl", "z", 2);
  Put(Client + "/servintf.dll", "lib", 0);
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(ProgForm, nullptr);
  // The bar starts at 0/100 and changes to 0/2 once the differences are counted: one copy and one
  // removal. The position moves before the status text of each file.
  EXPECT_EQ(Interaction->Progress,
            (TFiles{"caption Подготовка к запуску NERIM2", "status Очищение кешированных данных...",
                    "caption Обновление файлов программы", "status Процесс обновления..", "progress 0/100", "show",
                    "repaint", "progress 0/2", "progress 1/2", "status Копируется файл: a.bpl", "progress 2/2",
                    "status Удаляется файл: z.bpl", "close"}));
}

// Copies run ahead of the files that are logged and staged in order. Forty new
// files in ten folders; the sixth stops the run, by a failed copy or by a stale old
// copy that cannot be removed. Whatever was copied ahead of it is gone afterwards:
// the client folder and the log are those of a run that copied file after file.
TEST_F(UpdateFromShareTest, ARunStoppedWhileCopiesRanAheadLeavesWhatAnInOrderRunLeaves) {
  struct Case {
    const char* Name;
    TFaultyFileSystem::TOp Op;
    const char* FailingPath;
    bool StaleOldCopy;  // the sixth file exists locally with a left-over ".~del"
    std::string Error;
    bool Logged;
  };
  const Case Cases[] = {
      {"copy fails", TFaultyFileSystem::TOp::Copy, "d01/f05.bpl", false, "Не удалось обновить файл: d01\\f05.bpl", true},
      {"old copy stays", TFaultyFileSystem::TOp::Delete, "d01/f05.bpl.~del", true,
       "System Error.  Code: 13.\n" + SysErrorMessage(EACCES) + ": " + NativeSeparators(Client + "/d01/f05.bpl.~del"),
       false},
  };
  // The wildcard stands in the folder part too, so one mask covers d00 to d09.
  SetMasks({"servintf.dll", "D*\\*.BPL"});
  char Name[32];
  for (int I = 0; I < 40; ++I) {
    // Four files to a folder: I = 5 gives d01/f05, the sixth file, and I = 39 gives d09/f39.
    std::snprintf(Name, sizeof Name, "/d%02d/f%02d.bpl", I / 4, I);
    Put(Share + Name, std::string(100 + I, 'x'), 9);
  }
  for (const Case& C : Cases) {
    std::filesystem::remove_all(Client);
    // The whole log is compared below, so lines of the previous case must not remain.
    std::filesystem::remove(LogFolder + LogFileName());
    Put(Client + "/servintf.dll", "lib", 0);
    // The five files ahead of the failing one stay staged, ready for a later run to reuse.
    TFiles Expected = {"d00/f00.bpl.~new", "d00/f01.bpl.~new", "d00/f02.bpl.~new", "d00/f03.bpl.~new",
                       "d01/f04.bpl.~new", "servintf.dll"};
    if (C.StaleOldCopy) {
      Put(Client + "/d01/f05.bpl", "old", 1);
      Put(Client + "/d01/f05.bpl.~del", "older", 1);
      Expected.insert(Expected.end(), {"d01/f05.bpl", "d01/f05.bpl.~del"});
      // Tree() returns sorted names, and the two added ones were appended after servintf.dll.
      std::sort(Expected.begin(), Expected.end());
    }
    TFaultyFileSystem Files;
    Files.Fail(C.Op, C.FailingPath);
    std::string Error;
    // Update() would not do here: the second case ends in a system Exception, not an ENError.
    try {
      Engine()->UpdateFiles({"CLIENT"});
    } catch (const ENError& E) {
      Error = E.Msg();
    } catch (const Exception& E) {
      Error = E.Message();
    }
    EXPECT_EQ(Error, C.Error) << C.Name;
    EXPECT_EQ(Tree(Client), Expected) << C.Name;
    // Tree() lists files only, so an empty folder left by a copy that ran ahead would pass the
    // check above.
    for (const char* Folder : {"d02", "d09"}) EXPECT_FALSE(Exists(Client + "/" + Folder)) << C.Name;
    TFiles Log;
    // The sixth file is logged before it fails, hence six lines in both cases.
    for (int I = 0; I < 6; ++I) {
      std::snprintf(Name, sizeof Name, "d%02d\\f%02d.bpl", I / 4, I);
      Log.push_back(std::string("Копируется файл: ") + Name);
    }
    if (C.Logged)
      Log.insert(Log.end(), {"Файл копируется ещё раз: d01\\f05.bpl",
                             "Файл d01\\f05.bpl не скопирован: " + SysErrorMessage(EACCES), C.Error});
    EXPECT_EQ(LogLines(), Log) << C.Name;
  }
}

// A share file that another program writes while the update copies it: a copy that
// does not show the size and time that the share shows is never staged.
class TChangingShare : public TFaultyFileSystem {
 public:
  using TRewrite = void (*)(const std::string&, const std::string&, int64_t, int);
  TChangingShare(std::string ASource, int AChanges, TRewrite ARewrite)
      : FSource(std::move(ASource)), FChanges(AChanges), Rewrite(ARewrite) {}
  bool CopyFile(const std::string& AFrom, const std::string& ATo, bool AFailIfExists) override {
    // The counter goes down only when the path matches, so copies of other files do not use up a
    // change. Both paths are brought to one slash style before they are compared.
    if (SlashedPath(AFrom) == SlashedPath(FSource) && FChanges-- > 0) {
      ++FCopies;
      // Rewriting before the copy makes the copied file differ from what was listed: 6 bytes at 9
      // s become 17 bytes at 21 s. A second rewrite keeps the 17 bytes and moves only the time, to
      // 22 s. The milliseconds are passed explicitly because a function pointer carries no default
      // arguments.
      Rewrite(FSource, "written at copy " + std::to_string(FCopies), 20 + FCopies, 0);
    }
    return TFaultyFileSystem::CopyFile(AFrom, ATo, AFailIfExists);
  }

 private:
  std::string FSource;
  int FChanges;
  int FCopies = 0;
  TRewrite Rewrite;
};

TEST_F(UpdateFromShareTest, AShareFileChangedWhileCopiedIsCopiedOnceMoreThenFails) {
  struct Case {
    int Changes;
    const char* Error;
    const char* ClientText;
  };
  // With one change the second attempt finds the share at rest and succeeds, although the file no
  // longer has its listed size and time. With two changes both attempts are spoiled, and the old
  // client file stays.
  const Case Cases[] = {{1, "", "written at copy 1"}, {2, "Не удалось обновить файл: a.bpl", "old"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Changes);
    std::filesystem::remove_all(Client);
    std::filesystem::remove(LogFolder + LogFileName());
    Put(Client + "/servintf.dll", "lib", 0);
    Put(Client + "/a.bpl", "old", 1);
    Put(Share + "/a.bpl", "listed", 9);
    TChangingShare Writer(Share + "/a.bpl", C.Changes, &Put);
    EXPECT_EQ(Update(), C.Error);
    EXPECT_EQ(ReadFile(Client + "/a.bpl"), C.ClientText);
    EXPECT_EQ(LogLines().at(1), "Файл копируется ещё раз: a.bpl");
    if (*C.Error) {
      EXPECT_EQ(LogLines().at(2), "Файл на общей папке изменился во время копирования: a.bpl");
    }
  }
}

// Failures stand in for files that another program holds open. X is replaced, Y
// removed, Z new; whatever fails, every old file is back under its name afterwards.
class UpdateFailureTest : public UpdateFromShareTest {
 protected:
  // The base constructor has already put servintf.dll on the share; its equal copy here leaves x,
  // y and z as the only differences.
  UpdateFailureTest() {
    Put(Client + "/servintf.dll", "lib", 0);
    Put(Share + "/x.bpl", "new x", 9);
    Put(Client + "/x.bpl", "old x", 1);
    Put(Client + "/y.bpl", "old y", 1);
    Put(Share + "/z.bpl", "new z", 9);
  }
  // AStaged names the ".~new" files that may remain. The tree is compared whole, so a forgotten
  // ".~del" fails here too.
  void ExpectOldClient(const TFiles& AStaged) {
    EXPECT_EQ(ReadFile(Client + "/x.bpl"), "old x");
    EXPECT_EQ(ReadFile(Client + "/y.bpl"), "old y");
    EXPECT_FALSE(Exists(Client + "/z.bpl"));
    TFiles Expected = AStaged;
    for (const char* Name : {"servintf.dll", "x.bpl", "y.bpl"}) Expected.push_back(Name);
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Tree(Client), Expected);
  }
};

TEST_F(UpdateFailureTest, ACopyThatFailsWhileStagingRollsBack) {
  TFaultyFileSystem Files;
  Files.Fail(TFaultyFileSystem::TOp::Copy, "z.bpl");
  EXPECT_EQ(Update(), "Не удалось обновить файл: z.bpl");
  // Rolling back keeps the finished copy of x, which the second run below depends on.
  ExpectOldClient({"x.bpl.~new"});
  EXPECT_EQ(LogLines().back(), "Не удалось обновить файл: z.bpl");
  // The next run reuses what was staged and finishes the update.
  Files.Heal();
  // The count runs on over both updates, so the second run is measured as a difference.
  int CopiesBefore = Files.Calls(TFaultyFileSystem::TOp::Copy);
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(Files.Calls(TFaultyFileSystem::TOp::Copy), CopiesBefore + 1);  // z only
  EXPECT_EQ(Tree(Client), (TFiles{"servintf.dll", "x.bpl", "z.bpl"}));
  EXPECT_EQ(ReadFile(Client + "/x.bpl"), "new x");
}

TEST_F(UpdateFailureTest, ARenameThatFailsDuringTheCommitRollsBack) {
  TFaultyFileSystem Files;
  // The pattern ends in a newline, so it does not occur in a longer name that merely begins with
  // z.bpl.~new.
  Files.Fail(TFaultyFileSystem::TOp::Rename, "z.bpl.~new\n");
  EXPECT_EQ(Update(), "Не удалось скопировать файл: " + NativeSeparators(Client + "/z.bpl"));
  // x.bpl was committed before z.bpl failed: its new version went back to ".~new".
  ExpectOldClient({"x.bpl.~new", "z.bpl.~new"});
  EXPECT_EQ(ReadFile(Client + "/x.bpl.~new"), "new x");
  // A failed commit is logged with the exception's class name in front and gives the full path; a
  // failed staging copy is logged by its key alone.
  EXPECT_EQ(LogLines().back(), "ENError: Не удалось скопировать файл: " + NativeSeparators(Client + "/z.bpl"));
}

// Once every change is in, the update is complete: an old version that cannot be
// deleted stays until a later run removes it.
TEST_F(UpdateFailureTest, AnOldVersionThatCannotBeDeletedDoesNotUndoTheUpdate) {
  TFaultyFileSystem Files;
  Files.Fail(TFaultyFileSystem::TOp::Delete, "y.bpl.~del");
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(ReadFile(Client + "/x.bpl"), "new x");
  EXPECT_EQ(ReadFile(Client + "/z.bpl"), "new z");
  EXPECT_EQ(Tree(Client), (TFiles{"servintf.dll", "x.bpl", "y.bpl.~del", "z.bpl"}));
  Files.Heal();
  // Nothing differs any more, since y.bpl.~del is not compared, yet the run must still clear the
  // leftover.
  EXPECT_EQ(Update(), "");
  EXPECT_EQ(Tree(Client), (TFiles{"servintf.dll", "x.bpl", "z.bpl"}));
}

TEST_F(UpdateFailureTest, AFileThatStaysLockedIsReportedAfterThreeAttempts) {
  TFaultyFileSystem Files;
  // Without the newline the pattern would also occur in y.bpl.~del.
  Files.Fail(TFaultyFileSystem::TOp::Rename, "y.bpl\n");
  EXPECT_EQ(Update(), "Не удалось обновить файл: " + NativeSeparators(Client + "/y.bpl"));
  // The journal, x in, three tries for y, x back.
  EXPECT_EQ(Files.Calls(TFaultyFileSystem::TOp::Rename), 1 + 1 + 3 + 1);
  ExpectOldClient({"x.bpl.~new", "z.bpl.~new"});
}

}  // namespace
