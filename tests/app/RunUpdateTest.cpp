/*
 * Runs the whole update as the program does, against temporary share and client folders, and
 * checks what is left behind: files, log lines, message boxes, window progress and the arguments
 * the restarted client received. The switches, the updater parameters and the stop request are
 * global, so each test sets what it needs before calling RunUpdate, and tests that loop over cases
 * clear the traces of the case before. Real child processes play the client that the updater waits
 * for, which is why several tests measure time.
 */
#include "app/RunUpdate.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <new>

#include "UpdateFixture.h"
#include "jobs/NError.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "update/CommitJournal.h"
#include "platform/Process.h"
#include "platform/SysExceptions.h"
#include "update/RunStop.h"

// POSIX leaves the declaration of environ to the program; posix_spawn gets it so that the child
// inherits this environment.
extern char** environ;

namespace {

using TStrings = std::vector<std::string>;
using TClock = std::chrono::steady_clock;

// The error box of a failed run, and its one line in the run log.
const std::string ErrorPrefix = "Ошибка в процессе обновления. \n\rТекст ошибки: ";
const std::string ErrorLogPrefix = "Ошибка в процессе обновления. Текст ошибки: ";

// A child process that sleeps for the given number of seconds; reaped at the end.
class TSleeper {
 public:
  // The program is started directly, without a shell between, so FPid is the number of the
  // sleeping process itself.
  explicit TSleeper(const char* ASeconds) {
    const char* Argv[] = {"/bin/sleep", ASeconds, nullptr};
    EXPECT_EQ(posix_spawn(&FPid, Argv[0], nullptr, nullptr, const_cast<char**>(Argv), environ), 0);
  }
  ~TSleeper() {
    // Killing comes first, as waitpid would otherwise block until the sleep is over, up to 60
    // seconds in some tests.
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  pid_t Pid() const { return FPid; }

 private:
  pid_t FPid = 0;
};

class RunUpdateTest : public TUpdateFixture {
 protected:
  // The two folders differ on purpose: servintf.dll is equal on both sides, a.bpl is to be
  // replaced, and the updater differs in content and in the letter case of its name but must stay
  // as it is. In place of the client stands a recorder, whose file client-args shows whether and
  // with which arguments it was started.
  RunUpdateTest() {
    WriteRecorder(Client + "/" + ClientExeName, Dir / "client-args");
    Put(Share + "/servintf.dll", "lib", 0);
    Put(Share + "/a.bpl", "new a", 9);
    Put(Share + "/UPDATER.EXE", "new updater", 9);
    Put(Client + "/servintf.dll", "lib", 0);
    Put(Client + "/a.bpl", "old a", 1);
    Put(Client + "/updater.exe", "running updater", 1);
  }
  void UseShare(int AKind, const std::string& APath) {
    UpdaterParams().Set_UpdateKind(AKind);
    UpdaterParams().SetPath(APath);
  }
  // Replaces the global switches as a whole, so nothing from an earlier case remains.
  void Switches(TStrings AEntries) { CommandLineSwitches() = TCommandLineSwitches(std::move(AEntries)); }
  // The window lines of the wait for the client.
  bool WaitWindowShown() const {
    for (const std::string& Line : Interaction->Progress)
      if (Line == "status Ожидание завершения клиента") return true;
    return false;
  }
  TStrings ClientArguments() { return RecordedLines(Dir / "client-args"); }
};

TEST(RemoveResName, RemovesTheFirstExactlyEqualName) {
  struct Case {
    TStrings Names;
    bool Removed;
    TStrings After;
  };
  // The third case holds UPDATER twice and keeps the second one; the fourth shows that letter case
  // counts here, unlike in the switch lookups.
  const Case Cases[] = {
      {{"UPDATER", "CLIENT"}, true, {"CLIENT"}},
      {{"UPDATER"}, true, {}},
      {{"CLIENT", "UPDATER", "INI", "UPDATER"}, true, {"CLIENT", "INI", "UPDATER"}},
      {{"updater", "CLIENT"}, false, {"updater", "CLIENT"}},
      {{}, false, {}},
  };
  for (const Case& C : Cases) {
    TStrings Names = C.Names;
    EXPECT_EQ(RemoveResName(Names, "UPDATER"), C.Removed);
    EXPECT_EQ(Names, C.After);
  }
}

TEST_F(RunUpdateTest, NoWaitWithoutAClientToWaitFor) {
  pid_t Ended = 0;
  {
    TSleeper Gone("0");
    // Reaping the child here makes its number stand for no process at all, not even for an ended
    // one that still awaits its parent.
    waitpid(Gone.Pid(), nullptr, 0);
    Ended = Gone.Pid();
  }
  // No switch, process number zero and the number of an ended process must each return at once,
  // without opening the wait window.
  const TStrings Cases[] = {{}, {"/ROOTPROCESS:0"}, {"/ROOTPROCESS:" + std::to_string(Ended)}};
  for (const TStrings& C : Cases) {
    Switches(C);
    auto Start = TClock::now();
    WaitForRootProcess();
    EXPECT_LT(TClock::now() - Start, std::chrono::milliseconds(200));
    EXPECT_FALSE(WaitWindowShown());
    EXPECT_TRUE(Interaction->Progress.empty());
  }
}

TEST_F(RunUpdateTest, WaitsForTheClientWithTheWaitWindow) {
  // The sleeper is a child of this test and is reaped in its destructor, so after two seconds it
  // may linger as a zombie. The wait has to take that as ended and not hang until its number
  // disappears.
  TSleeper Client("2");
  Switches({"/ROOTPROCESS:" + std::to_string(Client.Pid())});
  auto Start = TClock::now();
  WaitForRootProcess();
  auto Waited = TClock::now() - Start;
  // The bounds leave room around the two seconds of sleep: a little less for the time already gone
  // before the clock starts, and more for the steps between two looks at the process.
  EXPECT_GE(Waited, std::chrono::milliseconds(1800));
  EXPECT_LT(Waited, std::chrono::milliseconds(3500));
  const TStrings& P = Interaction->Progress;
  // Stops the test here if lines are missing, because the range below reaches up to the ninth
  // entry.
  ASSERT_GE(P.size(), 9u);
  // The first two entries are passed over. The status is set once before the window is shown, at
  // 0/100, and after that each step moves the bar first and then sends the status again.
  EXPECT_EQ(TStrings(P.begin() + 2, P.begin() + 9),
            (TStrings{"caption Обновление файлов программы", "status Ожидание завершения клиента", "progress 0/100",
                      "show", "progress 1/100", "status Ожидание завершения клиента", "progress 2/100"}));
  EXPECT_EQ(P.back(), "close");
}

TEST_F(RunUpdateTest, AClientThatNeverEndsFillsTheBarAndFails) {
  TSleeper Client("60");
  std::unique_ptr<TProcessHandle> Process = TProcessHandle::Open(Client.Pid());
  ASSERT_NE(Process, nullptr);
  // Stays empty if nothing is thrown, so the comparison below fails in that case too.
  std::string Error;
  try {
    WaitForProcessEnd(*Process, 5);
  } catch (const Exception& E) {
    Error = E.Message();
  }
  EXPECT_EQ(Error, "Не дождались завершения родительского процесса");
  // One status line comes from preparing the window and one from each of the 100 steps that fill
  // the bar, 101 in all.
  EXPECT_EQ(std::count(Interaction->Progress.begin(), Interaction->Progress.end(),
                       "status Ожидание завершения клиента"),
            1 + 100);
  EXPECT_EQ(Interaction->Progress.back(), "close");
}

TEST_F(RunUpdateTest, AnAutomaticRunWaitsUpdatesAndStartsTheClientAgain) {
  UseShare(1, Share);
  TSleeper Client("2");
  Switches({"/UPDATEMODE", "/ROOTPROCESS:" + std::to_string(Client.Pid()), "/PREFIX:A"});
  auto Start = TClock::now();
  EXPECT_TRUE(RunUpdate(false));
  EXPECT_GE(TClock::now() - Start, std::chrono::milliseconds(1800));
  // The local sleeper hides the fixture's Client folder, hence this-> here.
  EXPECT_EQ(ReadFile(this->Client + "/a.bpl"), "new a");
  EXPECT_EQ(ReadFile(this->Client + "/updater.exe"), "running updater");  // UPDATER is never updated
  // /UPDATEMODE is gone, the other switches are passed on in their order, and /AFTERUPDATE is
  // added at the end.
  EXPECT_EQ(ClientArguments(), (TStrings{"/ROOTPROCESS:" + std::to_string(Client.Pid()), "/PREFIX:A", "/AFTERUPDATE"}));
  EXPECT_FALSE(CommandLineSwitches().HasSwitch("/UPDATEMODE"));
  EXPECT_EQ(LogLines(), (TStrings{"Controller stopping...", "Update kind: 1", "Копируется файл: a.bpl"}));
  EXPECT_TRUE(Interaction->Shown.empty());
}

// Another run holds the client folder: this one waits as long as the settings say,
// then ends and leaves the folder and the client's restart to that run. A journal
// that a killed run left is finished before the engine runs.
TEST_F(RunUpdateTest, ABusyClientFolderIsLeftToTheRunThatHoldsItAndAJournalIsFinishedFirst) {
  // With a wait of 0 the run gives up on the busy folder at once, which keeps the test short.
  WriteSettings("[SERVER]\r\nServerMode=HTTP\r\nClientFolderLockWait=0\r\n");
  UseShare(1, Share);
  Switches({"/UPDATEMODE"});
  std::filesystem::create_directories(Client + "/.~updater");
  {
    // The lock is held just within this block; leaving it frees the folder for the second run
    // below.
    std::unique_ptr<TFileLock> Other = TFileLock::Acquire(Client + "/.~updater/lock", 0);
    EXPECT_FALSE(RunUpdate(false));
  }
  std::string Busy = "Папка клиента занята другим запуском программы обновления";
  // The first line is logged when the waiting begins, the second when the run gives up. No update
  // kind follows, as no engine was started.
  EXPECT_EQ(LogLines(), (TStrings{"Controller stopping...", Busy + ", ожидание: " + Client + "/", Busy + ": " + Client + "/"}));
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
  EXPECT_TRUE(CommandLineSwitches().HasSwitch("/UPDATEMODE"));  // no restart was prepared

  // a.bpl was swapped in by a killed run, which left its journal.
  std::filesystem::rename(Client + "/a.bpl", Client + "/a.bpl.~del");
  Put(Client + "/a.bpl", "new a", 9);
  TSearchRec New;
  FileSystem().GetFileKind(Client + "/a.bpl", &New);
  WriteFile(Client + "/.~updater/journal",
            "ClientUpdater commit journal 2\nreplace 5 " + std::to_string(JournalStamp(New.LastWrite)) + " a.bpl\nend\n");
  // /UPDATEMODE is still set, because the first run left the switches alone.
  EXPECT_TRUE(RunUpdate(false));
  TStrings Log = LogLines();
  // The count is 0 of 1 because a.bpl had already been swapped in. If the line were missing, find
  // would return the end and the comparison would fail.
  auto Recovered = std::find(Log.begin(), Log.end(), "Interrupted update completed: 0 of 1 files swapped in now");
  EXPECT_LT(Recovered, std::find(Log.begin(), Log.end(), "Update kind: 1"));
  // The journal and a.bpl.~del are gone after the recovery; the lock file stays.
  EXPECT_EQ(Tree(Client), (TStrings{".~updater/lock", "MainController.exe", "a.bpl", "servintf.dll", "updater.exe"}));
}

TEST_F(RunUpdateTest, AnInteractiveRunReportsSuccessAndStartsNothing) {
  UseShare(1, Share);
  EXPECT_TRUE(RunUpdate(true));
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "new a");
  ASSERT_EQ(Interaction->Shown.size(), 1u);
  EXPECT_EQ(Interaction->Shown[0].Text, "Процесс обновления завершен");
  EXPECT_EQ(Interaction->Shown[0].Flags, unsigned(MB_ICONINFORMATION));
  // Without /UPDATEMODE no client is started, so the recorder leaves no file.
  EXPECT_FALSE(std::filesystem::exists(Dir / "client-args"));
}

TEST_F(RunUpdateTest, AnErrorInAutomaticModeIsReportedAndTheClientStillRestarts) {
  UseShare(1, Dir / "missing");
  Switches({"/UPDATEMODE", "/ROOTPROCESS:0"});
  EXPECT_FALSE(RunUpdate(false));
  std::string Cause = "Указанный путь: " + Dir / "missing" + " не доступен. ";
  // The cause is logged twice, first alone where the path is checked and then with the prefix
  // where the failed run is reported.
  EXPECT_EQ(LogLines(), (TStrings{"Controller stopping...", "Update kind: 1", Cause, ErrorLogPrefix + Cause}));
  ASSERT_EQ(Interaction->Shown.size(), 1u);
  EXPECT_EQ(Interaction->Shown[0].Text, ErrorPrefix + Cause);
  EXPECT_EQ(Interaction->Shown[0].Flags, unsigned(MB_ICONERROR));
  EXPECT_EQ(ClientArguments(), (TStrings{"/ROOTPROCESS:0", "/AFTERUPDATE"}));
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
}

// Every way out of an automatic run, whatever ended it, starts the client again with
// the switches that are the client's (the updater's own in every form removed, a
// help switch passed on) and logs why; only errors get a box, the silent abort and
// the end of the session none. The client folder stays as it was.
TEST_F(RunUpdateTest, EveryWayOutOfAnAutomaticRunStartsTheClientAgainAndLogsWhy) {
  Put(Share + "/b.bpl", "new b", 9);
  // The cases hook into the status texts of the copying, so the progress has to be shown.
  ShowUpdateProgress = true;
  const std::string FirstFile = "Копируется файл: a.bpl";
  const std::string Waiting = "Ожидание завершения клиента";
  struct Case {
    const char* Name;
    std::string AtStatus;  // the status text at which the run is disturbed
    // Called from inside the status callback, so an exception thrown here passes up through
    // whichever update step was setting the text.
    std::function<void()> Disturb;
    const char* LogLine;   // the last line of the log
    bool Boxed;
    bool FirstFileStaged;  // the run ended between the first file and the second
  };
  // The status text comes before the file is staged. An exception thrown at that point therefore
  // leaves no a.bpl.~new, while a stop is just a request: a.bpl is still staged, and the run ends
  // before b.bpl.
  const Case Cases[] = {
      {"platform error", FirstFile, [] { throw ENError("Сбой при копировании", -1); },
       "Ошибка в процессе обновления. Текст ошибки: Сбой при копировании", true, false},
      {"silent abort", FirstFile, [] { throw EAbort(); },
       "Update aborted: a server error was handled or a question declined.", false, false},
      {"C++ exception", FirstFile, [] { throw std::bad_alloc(); },
       "Ошибка в процессе обновления. Текст ошибки: std::bad_alloc", true, false},
      {"other thrown object", FirstFile, [] { throw 42; },
       "Ошибка в процессе обновления. Текст ошибки: неизвестная ошибка", true, false},
      // Acted on before the next file is staged.
      {"end of the session", FirstFile, [] { RequestRunStop(); }, "Update stopped: the session is ending", false, true},
      {"end of the session while waiting for the client", Waiting, [] { RequestRunStop(); },
       "Update stopped: the session is ending", false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::remove(LogFolder + LogFileName());
    std::filesystem::remove(Dir / "client-args");
    Interaction->Shown.clear();
    UseShare(1, Share);
    TSleeper Running("60");
    TStrings Arguments = {"/UPDATEMODE:1", "/PREFIX:A", "--help", "/?"};
    // Only the waiting case names a living process; the others would be held up by the 60-second
    // sleeper before reaching a file.
    if (C.AtStatus == Waiting) Arguments.push_back("/ROOTPROCESS:" + std::to_string(Running.Pid()));
    Switches(Arguments);
    Interaction->OnStatus = [&](const std::string& AText) {
      if (AText == C.AtStatus) C.Disturb();
    };
    EXPECT_FALSE(RunUpdate(false));
    // The handler refers to this case's variables, and the stop request is global; left in place,
    // either would disturb the next case.
    Interaction->OnStatus = nullptr;
    ClearRunStop();
    // The first entry is /UPDATEMODE:1, the one switch that belongs to the updater; the client
    // gets the rest followed by /AFTERUPDATE.
    Arguments.erase(Arguments.begin());
    Arguments.push_back("/AFTERUPDATE");
    EXPECT_EQ(ClientArguments(), Arguments);
    // Calling back() on an empty list would be undefined, so the test ends here if nothing was
    // logged.
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(), C.LogLine);
    EXPECT_EQ(Interaction->Shown.size(), C.Boxed ? 1u : 0u);
    EXPECT_EQ(ReadFile(Client + "/a.bpl"), "old a");
    EXPECT_FALSE(Exists(Client + "/b.bpl"));
    // A staged file stays for the next run; the second file was never begun.
    EXPECT_EQ(Exists(Client + "/a.bpl.~new"), C.FirstFileStaged);
    EXPECT_FALSE(Exists(Client + "/b.bpl.~new"));
    std::filesystem::remove(Client + "/a.bpl.~new");
  }
}

// A stop that comes once the last file is staged does not break off the commit: the
// update is complete, and the client is started again.
TEST_F(RunUpdateTest, AStopAfterTheLastFileIsStagedLetsTheCommitFinish) {
  Put(Share + "/b.bpl", "new b", 9);
  ShowUpdateProgress = true;
  UseShare(1, Share);
  Switches({"/UPDATEMODE"});
  Interaction->OnStatus = [](const std::string& AText) {
    // b.bpl is the last file, so no further file follows at which the stop would end the run, and
    // both files are committed.
    if (AText == "Копируется файл: b.bpl") RequestRunStop();
  };
  EXPECT_TRUE(RunUpdate(false));
  Interaction->OnStatus = nullptr;
  ClearRunStop();
  EXPECT_EQ(ReadFile(Client + "/a.bpl"), "new a");
  EXPECT_EQ(ReadFile(Client + "/b.bpl"), "new b");
  EXPECT_EQ(ClientArguments(), TStrings{"/AFTERUPDATE"});
  EXPECT_EQ(LogLines(), (TStrings{"Controller stopping...", "Update kind: 1", "Копируется файл: a.bpl",
                                  "Копируется файл: b.bpl"}));
}

TEST_F(RunUpdateTest, AnErrorInInteractiveModeIsRaisedAfterTheReport) {
  // abc is no number, so the run fails while reading the process to wait for, before an engine is
  // chosen.
  Switches({"/ROOTPROCESS:abc"});
  EXPECT_THROW(RunUpdate(true), EConvertError);
  TStrings Log = LogLines();
  ASSERT_EQ(Log.size(), 2u);
  // Only the prefix is compared, as the rest is the wording of the conversion error.
  EXPECT_EQ(Log[1].substr(0, ErrorLogPrefix.size()), ErrorLogPrefix);
  EXPECT_EQ(Interaction->Shown.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Dir / "client-args"));
}

TEST_F(RunUpdateTest, TheUpdateKindChoosesTheEngine) {
  std::filesystem::create_directories(Dir / "other");
  struct Case {
    const char* Name;
    int Kind;
    std::string Path;
    std::string ExPathes;
    TStrings Switches;
    TStrings Log;  // after "Controller stopping..."
  };
  // The server engine runs; without a session it fails at its first request.
  const std::string Server = "Update from server...";
  const std::string NoSession = ErrorLogPrefix + "Server connection is not initialized";
  const std::string Done = "Сообщение (информация): Процесс обновления завершен";
  const std::string NoneReachable = "Ни один путь из списка " + Dir / "missing" + " не доступен. ";
  // Kind 1 copies from its folder and turns to the server when none is given, while kind 3 uses
  // the server even with a path set. Kind 4 takes the folder from the switch or else the first
  // reachable one in the list, but with /UPDATEMODE the list is not searched. An unreachable list
  // is logged before the kind.
  const Case Cases[] = {
      {"share", 1, Share, "", {}, {"Update kind: 1", "Копируется файл: a.bpl", Done}},
      {"share without a folder", 1, "", "", {}, {"Update kind: 1", Server, "Synchronize...", NoSession}},
      {"server default", 3, Share, Share, {}, {"Update kind: 3", Server, "Synchronize...", NoSession}},
      {"list given by switch", 4, "", "", {"/UPDATESHAREPATH:" + Share}, {"Update kind: 4", "Копируется файл: a.bpl", Done}},
      {"list searched", 4, "", Dir / "missing;" + Share, {}, {"Update kind: 4", "Копируется файл: a.bpl", Done}},
      {"list unreachable", 4, "", Dir / "missing", {}, {NoneReachable, "Update kind: 4", Server, "Synchronize...", NoSession}},
      {"list not searched when automatic", 4, "", Share, {"/UPDATEMODE"}, {"Update kind: 4", Server, "Synchronize...", NoSession}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::remove(LogFolder + LogFileName());
    // Puts the old file back, as a case that copied a.bpl would leave nothing to copy for the
    // next.
    Put(Client + "/a.bpl", "old a", 1);
    UseShare(C.Kind, C.Path);
    UpdaterParams().SetExPathes(C.ExPathes);
    Switches(C.Switches);
    try {
      RunUpdate(true);
    } catch (const Exception&) {
    }
    TStrings Expected = {"Controller stopping..."};
    Expected.insert(Expected.end(), C.Log.begin(), C.Log.end());
    EXPECT_EQ(LogLines(), Expected);
    // Preparing a restart changes the entries, /UPDATEMODE giving way to /AFTERUPDATE. The
    // recorder's file is removed so that it cannot be taken for a later case's start.
    if (CommandLineSwitches().Entries() != C.Switches) {  // restarted: wait for the client's start
      EXPECT_EQ(ClientArguments(), TStrings{"/AFTERUPDATE"});
      std::filesystem::remove(Dir / "client-args");
    }
  }
}

}  // namespace
