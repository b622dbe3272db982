// The update transaction end to end: updater.exe started as the client starts it,
// against the peer server on loopback (from the share it names, or from the server
// itself). A link planted at a staged name is replaced, never written through; a
// share file that is being written while the update runs is never committed torn;
// a second run on a client folder that a run holds ends without touching it or
// starting the client; a user's update replaces and removes files of another owner
// in the user's folder, and a share folder whose entries cannot be described fails
// the run instead of having the client's copies deleted; the journal of a killed
// commit is finished or undone by the next run.
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AppServerProcess.h"
#include "E2ETestSupport.h"

namespace {

// The permission bits of a file (links followed).
unsigned Mode(const std::string& APath) {
  struct stat St {};
  return stat(APath.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
}

bool Exists(const std::string& APath) {
  struct stat St {};
  return lstat(APath.c_str(), &St) == 0;
}

bool IsRegularFile(const std::string& APath) {
  struct stat St {};
  return lstat(APath.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// The staged and old-version files left in the folder tree, and the journal, sorted.
std::string UpdaterLeftovers(const std::string& AFolder) {
  std::string Found;
  RunCommand(
      "cd '" + AFolder +
          "' && find . -name '*.~new' -o -name '*.~del' -o -path './.~updater/journal*' | sort",
      &Found);
  return Found;
}

bool Contains(const std::string& AText, const std::string& APart) {
  return AText.find(APart) != std::string::npos;
}

// Runs updater.exe with the environment assignments ("NAME=value ...") from the
// folder, through the command prefix (another user); one that has not ended after
// ASeconds is stopped (exit code 124).
int RunUpdaterExe(const std::string& AFolder, const std::string& APrefix,
                  const std::string& AEnvironment, const std::string& AExe,
                  const std::string& AArgs, std::string& AOut, int ASeconds = 60) {
  return RunCommand("cd '" + AFolder + "' && " + APrefix + " env " + AEnvironment + " timeout " +
                        std::to_string(ASeconds) + " " + AExe + " " + AArgs + " 2>&1",
                    &AOut);
}

// The stand-in client and the server library, the same on both sides, and the
// settings that let a second run wait one second for the client folder.
class TransactionE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Home("reference"));
    for (const std::string& Folder : {Home("reference"), Client("")})
      ASSERT_NO_FATAL_FAILURE(CopySampleClient(Folder));
  }

  // A peer server over the reference folder: from its share (kind 1) or from
  // itself (kind 0); the port goes to the settings file.
  void StartServer(TAppServerProcess& AServer, int AUpdateKind, const std::string& ALog) {
    std::vector<std::string> Flags = {"--update-type", std::to_string(AUpdateKind)};
    if (AUpdateKind == 1) Flags.insert(Flags.end(), {"--share-folder", Home("reference")});
    ASSERT_TRUE(AServer.Start(Home("reference"), Flags, Home(ALog))) << ReadFile(Home(ALog));
    WriteSettings(AServer.Port());
    WriteFile(Client("Nerim2Clnt.ini"),
              ReadFile(Client("Nerim2Clnt.ini")) + "[COMMON]\r\nClientFolderLockWait=1\r\n");
  }
};

// What stays the same when an update fails: everything but staged files, the
// settings file (it names each test's server) and the stand-in client's record.
const std::vector<std::string> NotTheClient = {".~new", "Nerim2Clnt.ini", "client-started.txt"};

TEST_F(TransactionE2ETest, LinkAtAStagedNameIsReplacedAndNothingIsWrittenThroughIt) {
  Reference("Grid.ocx", "Grid control, version 2 of the reference\n");
  chmod(Home("reference/Grid.ocx").c_str(), 0644);
  std::filesystem::create_directories(Home("outside"));
  struct Case {
    const char* Name;
    int UpdateKind;
  };
  for (const Case& C : {Case{"share", 1}, Case{"server", 0}}) {
    WriteFile(Client("Grid.ocx"), "Grid control, version 1\n");
    WriteFile(Home("outside/victim.bin"), "outside the client folder, must stay\n");
    chmod(Home("outside/victim.bin").c_str(), 0600);
    std::filesystem::create_symlink(Home("outside/victim.bin"), Client("Grid.ocx.~new"));
    TAppServerProcess Server;
    ASSERT_NO_FATAL_FAILURE(StartServer(Server, C.UpdateKind, C.Name + std::string(".log")));
    std::string Out;
    EXPECT_EQ(RunUpdater(std::string("/UPDATEMODE /PREFIX:") + C.Name, Out), 0) << Out;

    EXPECT_EQ(ReadFile(Home("outside/victim.bin")), "outside the client folder, must stay\n")
        << C.Name;
    EXPECT_EQ(Mode(Home("outside/victim.bin")), 0600u) << C.Name;
    EXPECT_TRUE(IsRegularFile(Client("Grid.ocx"))) << C.Name;
    EXPECT_EQ(ReadFile(Client("Grid.ocx")), "Grid control, version 2 of the reference\n") << C.Name;
    EXPECT_EQ(UpdaterLeftovers(Client("")), "") << C.Name;
    std::string Text = LogText(C.Name);
    EXPECT_FALSE(Contains(Text, "Ошибка в процессе обновления.")) << C.Name << "\n" << Text;
    EXPECT_TRUE(
        InOrder(Log(C.Name), {"Update kind: " + std::to_string(C.UpdateKind), "Updater finished"}))
        << C.Name << "\n"
        << Text;
  }
}

bool SameTime(const timespec& A, const timespec& B) {
  return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

TEST_F(TransactionE2ETest, ShareFileWrittenDuringTheUpdateIsNeverCommittedTorn) {
  // Large enough that its copy takes far longer than the writer's pause.
  std::string Initial(16 << 20, '\0');
  for (size_t I = 0; I < Initial.size(); ++I) Initial[I] = static_cast<char>('a' + I % 26);
  Reference("Big.bpl", Initial);
  const std::string OldClient = "Big package, version 1\n";
  WriteFile(Client("Big.bpl"), OldClient);
  WriteFile(Client("Obsolete.bpl"), "stays when the update fails\n");
  const std::string Before = TreeSnapshot(Client(""), NotTheClient);
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, 1, "appserver.log"));

  // The writer appends whole records (a page holds four) until the updater has
  // ended, and keeps the size and time that the file had after each of them.
  int Fd = open(Home("reference/Big.bpl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  struct TState {
    off_t Size;
    timespec Time;
  };
  std::vector<TState> States;
  struct stat St {};
  ASSERT_EQ(fstat(Fd, &St), 0);
  States.push_back({St.st_size, St.st_mtim});
  std::atomic<bool> Stop{false};
  std::atomic<long> Records{0};
  std::thread Writer([&] {
    // Where the system allows, the writer runs before the updater's threads, so
    // that it is never held up for longer than a copy of the file takes.
    sched_param Priority{};
    Priority.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &Priority);
    std::string Record(1024, 'r');
    Record.back() = '\n';
    struct stat After {};
    while (!Stop) {
      if (write(Fd, Record.data(), Record.size()) != static_cast<ssize_t>(Record.size()) ||
          fstat(Fd, &After) != 0)
        break;
      States.push_back({After.st_size, After.st_mtim});
      ++Records;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  while (Records < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string Out;
  int Code = RunUpdater("/UPDATEMODE", Out);
  Stop = true;
  Writer.join();
  close(Fd);
  EXPECT_LE(Code, 1) << Out;  // 0 when a whole version went in, 1 when the run failed

  std::string Text = LogText();
  size_t Failure = Text.find("Ошибка в процессе обновления.");
  if (Failure != std::string::npos) {
    // The copy, and the copy once more, changed under way: nothing is committed.
    EXPECT_TRUE(InOrder(Log(), {"Копируется файл: Big.bpl", "Файл копируется ещё раз: Big.bpl",
                                "Файл на общей папке изменился во время копирования: Big.bpl",
                                "Не удалось обновить файл: Big.bpl", "Updater finished"}))
        << Text;
    EXPECT_NE(Text.find("Текст ошибки: Не удалось обновить файл: Big.bpl", Failure),
              std::string::npos)
        << Text;
    EXPECT_EQ(ReadFile(Client("Big.bpl")), OldClient);
    EXPECT_EQ(TreeSnapshot(Client(""), NotTheClient), Before);
  } else {
    // The writer was held up for a whole copy: the copy committed must be the file
    // as it was at one moment, with the time it had then (a write sets the time
    // before the size).
    ASSERT_EQ(stat(Client("Big.bpl").c_str(), &St), 0);
    bool Seen = false;
    for (size_t I = 0; I < States.size() && !Seen; ++I)
      Seen = States[I].Size == St.st_size &&
             (SameTime(States[I].Time, St.st_mtim) ||
              (I + 1 < States.size() && SameTime(States[I + 1].Time, St.st_mtim)));
    EXPECT_TRUE(Seen) << "size " << St.st_size << ", time " << St.st_mtim.tv_sec << "."
                      << St.st_mtim.tv_nsec << ", the share had " << States.size() << " states\n"
                      << Text;
    EXPECT_EQ(ReadFile(Client("Big.bpl")),
              ReadFile(Home("reference/Big.bpl")).substr(0, St.st_size));
  }
  EXPECT_FALSE(Exists(Client(".~updater/journal")));
}

TEST_F(TransactionE2ETest, SecondRunOnAHeldClientFolderEndsWithoutTouchingItOrStartingTheClient) {
  Reference("Core.bpl", "Core package, version 2\n");
  WriteFile(Client("Core.bpl"), "Core package, version 1 (old build)\n");
  WriteFile(Client("Obsolete.bpl"), "a package the reference no longer has\n");
  TAppServerProcess Server;
  ASSERT_NO_FATAL_FAILURE(StartServer(Server, 1, "appserver.log"));
  const std::string Before = TreeSnapshot(Client(""));

  // Another run holds the folder: the same lock that a run takes.
  std::filesystem::create_directories(Client(".~updater"));
  int Lock = open(Client(".~updater/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(Lock, 0);
  ASSERT_EQ(flock(Lock, LOCK_EX), 0);
  // In another session: its named mutexes (a private runtime folder) are not ours.
  std::filesystem::create_directories(Home("run2"));
  chmod(Home("run2").c_str(), 0700);
  std::string Out;
  int Code = RunUpdaterExe(FHome.Path(), "",
                           "XDG_DATA_HOME=" + Home("data") + " XDG_CONFIG_HOME=" + Home("config") +
                               " XDG_RUNTIME_DIR=" + Home("run2"),
                           Client("updater.exe"), "/UPDATEMODE /PREFIX:busy", Out, 15);
  EXPECT_EQ(Code, 1) << Out;  // not updated; 124: it waited far longer than the settings allow
  // The folder as the program finds itself: links resolved, a separator at the end.
  const std::string Folder = std::filesystem::canonical(Client("")).string() + "/";
  EXPECT_TRUE(InOrder(
      Log("busy"),
      {"Updater is starting..", "Controller stopping...",
       "Папка клиента занята другим запуском программы обновления: " + Folder, "Updater finished"}))
      << LogText("busy");
  EXPECT_FALSE(Contains(LogText("busy"), "Update kind:")) << LogText("busy");
  EXPECT_EQ(TreeSnapshot(Client("")), Before);

  // Released: the next run updates and starts the client; the client's record
  // shows that start alone.
  close(Lock);
  ASSERT_EQ(RunUpdater("/UPDATEMODE /PREFIX:free", Out), 0) << Out;
  EXPECT_EQ(ReadFile(Client("Core.bpl")), "Core package, version 2\n");
  EXPECT_FALSE(Exists(Client("Obsolete.bpl")));
  EXPECT_TRUE(
      InOrder(Log("free"), {"Update kind: 1", "Копируется файл: Core.bpl", "Updater finished"}))
      << LogText("free");
  EXPECT_EQ(WaitForClientStart(), "MainController.exe started with: /PREFIX:free /AFTERUPDATE\n");
}

// A commit killed between its two swaps, rebuilt by hand: A.bpl is in (its old
// version kept as A.bpl.~del), B.bpl is not (B.bpl.~new holds what the case gives,
// or nothing at all); the reference holds the new versions. The next run must
// finish or undo that commit before the update, which then brings the folder level.
class InterruptedCommitE2ETest : public TransactionE2ETest {
 protected:
  struct TCase {
    const char* Name;
    bool StagedB;        // whether B.bpl.~new is there
    size_t StagedBSize;  // its size; the new version's is 35
    const char* Logged;
    bool CopiesAgain;  // put back, both old versions differ from the reference
  };

  const std::string OldA = "A package, version 1\n", NewA = "A package, version 2\n";
  const std::string OldB = "B package, version 1\n", NewB = "B package, version 2, a longer one\n";
  // The new versions' time, and the same as the journal keeps it (local time).
  const std::string NewTime = "2024-03-05 14:07:09", NewStamp = "20240305140709000";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TransactionE2ETest::SetUp());
    Reference("A.bpl", NewA);
    Reference("B.bpl", NewB);
    RunCommand("touch -d '" + NewTime + "' " + Home("reference/A.bpl") + " " +
               Home("reference/B.bpl"));
    ASSERT_NO_FATAL_FAILURE(StartServer(FServer, 1, "appserver.log"));
  }

  void Check(const TCase& C) {
    // The new versions carry the reference's time, as copies from it do.
    WriteFile(Client("A.bpl"), NewA);
    WriteFile(Client("A.bpl.~del"), OldA);
    WriteFile(Client("B.bpl"), OldB);
    std::filesystem::remove(Client("B.bpl.~new"));
    if (C.StagedB) WriteFile(Client("B.bpl.~new"), NewB.substr(0, C.StagedBSize));
    RunCommand("touch -c -d '" + NewTime + "' " + Client("A.bpl") + " " + Client("B.bpl.~new"));
    // "<kind> <size> <time> <name relative to the client folder>" of each new version
    std::filesystem::create_directories(Client(".~updater"));
    WriteFile(Client(".~updater/journal"), "ClientUpdater commit journal 2\nreplace " +
                                               std::to_string(NewA.size()) + " " + NewStamp +
                                               " A.bpl\nreplace " + std::to_string(NewB.size()) +
                                               " " + NewStamp + " B.bpl\nend\n");

    std::string Out;
    EXPECT_EQ(RunUpdater(std::string("/UPDATEMODE /PREFIX:") + C.Name, Out), 0) << Out;
    std::string Text = LogText(C.Name);
    EXPECT_TRUE(InOrder(Log(C.Name),
                        {"Controller stopping...", C.Logged, "Update kind: 1", "Updater finished"}))
        << C.Name << "\n"
        << Text;
    EXPECT_FALSE(Contains(Text, "Ошибка в процессе обновления.")) << C.Name << "\n" << Text;
    for (const char* Name : {"A.bpl", "B.bpl"})
      EXPECT_EQ(Contains(Text, std::string("Копируется файл: ") + Name), C.CopiesAgain)
          << C.Name << " " << Name << "\n"
          << Text;
    EXPECT_EQ(ReadFile(Client("A.bpl")), NewA) << C.Name;
    EXPECT_EQ(ReadFile(Client("B.bpl")), NewB) << C.Name;
    EXPECT_EQ(UpdaterLeftovers(Client("")), "") << C.Name;
  }

  TAppServerProcess FServer;
};

// A staged file that is gone (deleted after the kill) does not make its change
// count as swapped in: B.bpl holds neither the new version nor a kept old one.
TEST_F(InterruptedCommitE2ETest,
       CompleteStagedFilesAreSwappedInAndAShortOrMissingOneUndoesTheCommit) {
  const TCase Cases[] = {
      {"complete", true, NewB.size(), "Interrupted update completed: 1 of 2 files swapped in now",
       false},
      {"short", true, 10, "Interrupted update rolled back: 1 of 2 files put back", true},
      {"empty", true, 0, "Interrupted update rolled back: 1 of 2 files put back", true},
      {"missing", false, 0, "Interrupted update rolled back: 1 of 2 files put back", true},
  };
  for (const TCase& C : Cases) Check(C);
}

// Runs as an unprivileged user on a client folder of its own, beside files that
// belong to root. Needs root to make the user and hand out the folders.
class UnprivilegedUserE2ETest : public E2ETest {
 protected:
  static constexpr const char* UserName = "updater-test";

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the updater as another user";
    std::string Out;
    // Made once; a parallel test program may make it at the same moment.
    const std::string Name = UserName;
    RunCommand("id -u " + Name + " >/dev/null 2>&1 || useradd --system --no-create-home --shell " +
                   "/usr/sbin/nologin " + Name + " 2>&1",
               &Out);
    passwd* User = getpwnam(UserName);
    ASSERT_NE(User, nullptr) << Out;
    FUid = User->pw_uid;
    FGid = User->pw_gid;
    // The test's home is private to root: the user's folders live in one that any
    // user can enter.
    chmod(FBase.Path().c_str(), 0755);
    for (const char* Folder : {"home/data", "home/config", "home/run", "client"}) {
      std::filesystem::create_directories(FBase / Folder);
      chmod((FBase / Folder).c_str(), Folder == std::string("client") ? 0755 : 0700);
    }
    std::filesystem::create_directories(FBase / "share");
    chmod((FBase / "share").c_str(), 0755);
    std::filesystem::copy_file(UPDATER_EXE, UserClient("updater.exe"));
    for (const std::string& Folder : {UserClient(""), Share("")})
      ASSERT_NO_FATAL_FAILURE(CopySampleClient(Folder));
  }

  std::string UserClient(const std::string& AName) const { return FBase / ("client/" + AName); }
  std::string Share(const std::string& AName) const { return FBase / ("share/" + AName); }

  // A file of the user's client folder, owned by the user.
  // A client file an hour older than the share's files: one of the same size written
  // in the same millisecond as the share's would look unchanged to the comparison.
  void UserFile(const std::string& AName, const std::string& AContent) {
    std::filesystem::create_directories(std::filesystem::path(UserClient(AName)).parent_path());
    WriteFile(UserClient(AName), AContent);
    MakeOlder(UserClient(AName));
  }
  static void MakeOlder(const std::string& APath) {
    std::filesystem::last_write_time(APath, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  void ShareFile(const std::string& AName, const std::string& AContent) {
    std::filesystem::create_directories(std::filesystem::path(Share(AName)).parent_path());
    WriteFile(Share(AName), AContent);
    chmod(Share(AName).c_str(), 0644);
  }
  // A root-owned read-only file in the user's folder.
  void RootFile(const std::string& AName, const std::string& AContent) {
    WriteFile(UserClient(AName), AContent);
    MakeOlder(UserClient(AName));
    chmod(UserClient(AName).c_str(), 0444);
  }

  // The peer server names the share; the user's home and everything in the client
  // folder but root's read-only files go to the user; updater.exe runs as the user.
  int RunAsUser(TAppServerProcess& AServer, const std::vector<std::string>& AFlags,
                std::string& AOut) {
    std::vector<std::string> Flags = {"--update-type", "1", "--share-folder", Share("")};
    Flags.insert(Flags.end(), AFlags.begin(), AFlags.end());
    if (!AServer.Start(Share(""), Flags, Home("appserver.log"))) return -1;
    WriteFile(UserClient("Nerim2Clnt.ini"),
              "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:" +
                  std::to_string(AServer.Port()) + "/\r\n");
    std::string Owner = std::to_string(FUid) + ":" + std::to_string(FGid);
    RunCommand("chown -R " + Owner + " " + (FBase / "home") + " && find " + UserClient("") +
               " -user 0 ! -perm 0444 -exec chown -h " + Owner + " {} +");
    std::string Home = FBase / "home";
    return RunUpdaterExe(Home,
                         "setpriv --reuid=" + std::to_string(FUid) +
                             " --regid=" + std::to_string(FGid) + " --clear-groups",
                         "HOME=" + Home + " XDG_DATA_HOME=" + Home + "/data XDG_CONFIG_HOME=" +
                             Home + "/config XDG_RUNTIME_DIR=" + Home + "/run",
                         UserClient("updater.exe"), "/UPDATEMODE", AOut);
  }

  std::string UserLogText() {
    return ReadFile(FBase / "home/data/ClientUpdater/ClientLog/NerimBoot.log");
  }

  TTempDir FBase;
  uid_t FUid = 0;
  gid_t FGid = 0;
};

TEST_F(UnprivilegedUserE2ETest, FilesOfAnotherOwnerInTheUsersFolderAreReplacedAndRemoved) {
  ShareFile("Core.bpl", "Core package, version 2\n");
  ShareFile("Locked.bpl", "Locked package, version 2\n");
  ShareFile("Grid.ocx", "Grid control\n");
  UserFile("Core.bpl", "Core package, version 1\n");
  UserFile("Obsolete.bpl", "a package the share no longer has\n");
  RootFile("Locked.bpl", "Locked package, version 1, root's\n");
  RootFile("Gone.bpl", "a package of root's that the share no longer has\n");

  TAppServerProcess Server;
  std::string Out;
  ASSERT_EQ(RunAsUser(Server, {}, Out), 0) << Out;
  std::string Text = UserLogText();
  EXPECT_TRUE(InOrder(LogLines(Text), {"Update kind: 1", "Копируется файл: Locked.bpl",
                                       "Удаляется файл: Gone.bpl", "Updater finished"}))
      << Text;
  EXPECT_FALSE(Contains(Text, "Ошибка в процессе обновления.")) << Text;
  EXPECT_FALSE(Contains(Text, "Operation not permitted")) << Text;
  EXPECT_FALSE(Contains(Out, "Operation not permitted")) << Out;
  for (const char* Name : {"Core.bpl", "Locked.bpl", "Grid.ocx"})
    EXPECT_EQ(ReadFile(UserClient(Name)), ReadFile(Share(Name))) << Name;
  struct stat St {};
  ASSERT_EQ(stat(UserClient("Locked.bpl").c_str(), &St), 0);
  EXPECT_EQ(St.st_uid, FUid) << "the user's copy took the name";
  EXPECT_FALSE(Exists(UserClient("Gone.bpl")));
  EXPECT_FALSE(Exists(UserClient("Obsolete.bpl")));
  EXPECT_EQ(UpdaterLeftovers(UserClient("")), "");
}

TEST_F(UnprivilegedUserE2ETest,
       ShareFolderWhoseFilesCannotBeDescribedFailsTheRunAndNothingIsDeleted) {
  WriteFile(
      Home("resources.xml"),
      "<RESOURCELIST><RESOURCE>"
      "<RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
      "<ITEM PATH=\"MAINCONTROLLER.EXE\"/><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"PLUGINS\\*.BPL\"/>"
      "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
  ShareFile("Core.bpl", "Core package, version 2\n");
  ShareFile("Plugins/Sales.bpl", "sales report\n");
  // Readable, not searchable: the names show, the files cannot be described.
  chmod(Share("Plugins").c_str(), 0644);
  UserFile("Core.bpl", "Core package, version 1\n");
  UserFile("Obsolete.bpl", "a package the share no longer has\n");
  UserFile("Plugins/Sales.bpl", "sales report\n");
  UserFile("Plugins/Old.bpl", "an older report\n");
  const std::string Before = TreeSnapshot(UserClient(""), {"Nerim2Clnt.ini", "client-started.txt"});

  TAppServerProcess Server;
  std::string Out;
  EXPECT_EQ(RunAsUser(Server, {"--resource-description", Home("resources.xml")}, Out), 1) << Out;
  chmod(Share("Plugins").c_str(), 0755);
  std::string Text = UserLogText();
  size_t Failure = Text.find("Ошибка в процессе обновления.");
  ASSERT_NE(Failure, std::string::npos) << Text;
  EXPECT_NE(Text.find("Permission denied", Failure), std::string::npos) << Text;
  EXPECT_FALSE(Contains(Text, "Удаляется файл:")) << Text;
  EXPECT_EQ(TreeSnapshot(UserClient(""), {"Nerim2Clnt.ini", "client-started.txt"}), Before);
}

}  // namespace
