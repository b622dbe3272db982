/*
 * Exercises the file system layer, the file lock and the lookup of per-user folders against real
 * files. Each test builds its files in a TTempDir of its own and compares what the layer reports
 * with what stat or a plain read shows. Most failures come back as false, null or a result code,
 * with the reason in GetLastOSError, so a test reads that code before it makes another file system
 * call. Listing a missing folder, locking through a link and finding an open private folder raise
 * EOSError instead.
 */
#include "platform/FileSystem.h"
#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "TestSupport.h"
#include "platform/OSError.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"

namespace {

// Reads the details of a path that must exist. A failed lookup marks the test as failed but does
// not stop it, because a function that returns a value cannot use the ASSERT macros.
TSearchRec Describe(const std::string& APath) {
  TSearchRec Rec;
  EXPECT_TRUE(FileSystem().GetFileInfo(APath, Rec)) << APath;
  return Rec;
}

TEST(FileSystem, RenameNeverReplacesAnExistingTarget) {
  TTempDir Dir;
  WriteFile(Dir / "a", "old");
  WriteFile(Dir / "b", "keep");
  EXPECT_FALSE(FileSystem().RenameNoReplace(Dir / "a", Dir / "b"));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  EXPECT_EQ(ReadFile(Dir / "b"), "keep");
  // A refused rename must leave both sides as they were, so the source is checked as well as the
  // target.
  EXPECT_EQ(ReadFile(Dir / "a"), "old");
  EXPECT_TRUE(FileSystem().RenameNoReplace(Dir / "a", Dir / "c"));
  EXPECT_EQ(ReadFile(Dir / "c"), "old");
  EXPECT_FALSE(FileSystem().FileExists(Dir / "a"));
}

TEST(FileSystem, CopyKeepsContentModeAndLastWriteTime) {
  TTempDir Dir;
  // This makes 3,145,731 bytes; the three at the end differ from the rest, so a copy that loses
  // its tail does not compare equal.
  WriteFile(Dir / "src", std::string(3 << 20, 'x') + "end");
  chmod((Dir / "src").c_str(), 0750);
  // SetFileTime stores even seconds only, so 31 is kept as 30, and 30 is what the copy has to show
  // below.
  ASSERT_TRUE(FileSystem().SetFileTime(Dir / "src", TSystemTime{2021, 6, 15, 10, 20, 31, 0}));
  WriteFile(Dir / "dst", "longer old content that must go away entirely.......");
  ASSERT_TRUE(FileSystem().CopyFile(Dir / "src", Dir / "dst", false));
  EXPECT_EQ(ReadFile(Dir / "dst"), ReadFile(Dir / "src"));
  struct stat St {};
  stat((Dir / "dst").c_str(), &St);
  // The mask removes the file type bits that st_mode also carries and leaves the permissions with
  // the set-id and sticky bits.
  EXPECT_EQ(St.st_mode & 07777, 0750u);
  TSearchRec Copy = Describe(Dir / "dst");
  EXPECT_EQ(Copy.LastWrite.Second, 30);
  EXPECT_EQ(Copy.LastWrite.Minute, 20);
  // The last argument asks for failure when the target exists; the call above passed false and
  // replaced the same file.
  EXPECT_FALSE(FileSystem().CopyFile(Dir / "src", Dir / "dst", true));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  EXPECT_FALSE(FileSystem().CopyFile(Dir / "missing", Dir / "x", false));
  // A copy whose source cannot be opened must not leave an empty target behind.
  EXPECT_FALSE(FileSystem().FileExists(Dir / "x"));
}

// Execute permission is added only for the classes that may read: 0640 becomes 0750, with nothing
// for others. The first bytes of the content decide, so "#!" alone is enough, while a single "#"
// or a space before "#!" is not.
TEST(FileSystem, ProgramsBecomeExecutableWhereTheyAreReadable) {
  TTempDir Dir;
  struct Case {
    const char* Content;
    mode_t Before;
    mode_t After;
  };
  // The ELF literal is split after \x7f because E is a hex digit and would be taken into the
  // escape.
  const Case Cases[] = {{"\x7f" "ELF\x02\x01", 0644, 0755}, {"#!/bin/sh\n", 0640, 0750}, {"#!", 0600, 0700},
                        {"MZ\x90", 0644, 0644},           {"#", 0644, 0644},          {"", 0644, 0644},
                        {" #!/bin/sh", 0644, 0644}};
  for (const Case& C : Cases)
    for (bool HeadAtHand : {false, true}) {
      WriteFile(Dir / "f", C.Content);
      // The mode is set again on each pass, since the pass before may have left the same file
      // executable. Unlike a mode given at creation, chmod is not reduced by the umask.
      chmod((Dir / "f").c_str(), C.Before);
      // Contents shorter than four bytes give a shorter head, down to an empty one, and the
      // outcome must be the same as when the method reads the file itself.
      std::string Head = std::string(C.Content).substr(0, 4);
      // True means that nothing failed, not that the file is a program: the cases whose mode stays
      // at 0644 expect true as well.
      EXPECT_TRUE(HeadAtHand ? FileSystem().MakeExecutableIfProgram(Dir / "f", Head)
                             : FileSystem().MakeProgramExecutable(Dir / "f"))
          << C.Content;
      struct stat St {};
      stat((Dir / "f").c_str(), &St);
      EXPECT_EQ(St.st_mode & 07777, C.After) << C.Content;
    }
  EXPECT_FALSE(FileSystem().MakeProgramExecutable(Dir / "missing"));
  EXPECT_EQ(GetLastOSError(), ENOENT);
}

TEST(FileSystem, CopyModeGivesThePermissionBitsOfAnotherFile) {
  TTempDir Dir;
  WriteFile(Dir / "old", "");
  WriteFile(Dir / "new", "");
  // Owner, group and others each get different bits, so a class that is mixed up or left out shows
  // in the result.
  chmod((Dir / "old").c_str(), 0751);
  ASSERT_TRUE(FileSystem().CopyMode(Dir / "old", Dir / "new"));
  struct stat St {};
  stat((Dir / "new").c_str(), &St);
  EXPECT_EQ(St.st_mode & 07777, 0751u);
  EXPECT_FALSE(FileSystem().CopyMode(Dir / "missing", Dir / "new"));
  EXPECT_EQ(GetLastOSError(), ENOENT);
}

TEST(FileSystem, SetFileTimeRoundsSecondsDownToEvenAndDropsTheFraction) {
  TTempDir Dir;
  WriteFile(Dir / "f", "");
  // Each pair holds the time to set and the time expected back. In the last one 59.5 seconds goes
  // down to 58, so the date stays in 1999; rounding up would carry it into the next year.
  const TSystemTime Cases[][2] = {
      {{2024, 3, 5, 14, 7, 9, 120}, {2024, 3, 5, 14, 7, 8, 0}},
      {{2024, 3, 5, 14, 7, 58, 999}, {2024, 3, 5, 14, 7, 58, 0}},
      {{1999, 12, 31, 23, 59, 59, 500}, {1999, 12, 31, 23, 59, 58, 0}},
  };
  for (const auto& Case : Cases) {
    ASSERT_TRUE(FileSystem().SetFileTime(Dir / "f", Case[0]));
    TSystemTime T = Describe(Dir / "f").LastWrite;
    const TSystemTime& E = Case[1];
    EXPECT_EQ(std::make_tuple(T.Year, T.Month, T.Day, T.Hour, T.Minute, T.Second, T.Millisecond),
              std::make_tuple(E.Year, E.Month, E.Day, E.Hour, E.Minute, E.Second, E.Millisecond));
  }
}

TEST(FileSystem, ListingReportsHiddenEntriesSizesAndMilliseconds) {
  TTempDir Dir;
  WriteFile(Dir / ".hidden", "12345");
  WriteFile(Dir / "plain", "");
  FileSystem().ForceDirectories(Dir / "sub");
  // The first entry, the access time, is left alone by UTIME_OMIT. The second sets the
  // modification time with 456,789,123 nanoseconds, which must be cut to 456 milliseconds and not
  // rounded to 457.
  struct timespec Times[2] = {{0, UTIME_OMIT}, {1700000000, 456789123}};
  utimensat(AT_FDCWD, (Dir / "plain").c_str(), Times, 0);
  std::vector<TSearchRec> List = FileSystem().ListFolder(Dir.Path());
  // A folder is listed in no fixed order, so the entries are sorted before they are checked by
  // index; the dot sorts before the letters.
  std::sort(List.begin(), List.end(), [](auto& A, auto& B) { return A.Name < B.Name; });
  // Three entries also means that "." and ".." are left out. The check has to stop the test,
  // because the lines below index the list.
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(List[0].Name, ".hidden");
  EXPECT_TRUE(List[0].Hidden);
  EXPECT_EQ(List[0].Size, 5);
  EXPECT_EQ(List[1].Name, "plain");
  EXPECT_FALSE(List[1].Hidden);
  EXPECT_EQ(List[1].LastWrite.Millisecond, 456);
  EXPECT_TRUE(List[2].IsDirectory);
  // A folder that cannot be listed names itself in the error.
  try {
    FileSystem().ListFolder(Dir / "missing");
    ADD_FAILURE() << "a missing folder was listed";
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode(), ENOENT);
    EXPECT_TRUE(E.Message().ends_with(": " + (Dir / "missing"))) << E.Message();
  }
}

TEST(FileSystem, KindsAreReadWithoutFollowingLinks) {
  TTempDir Dir;
  WriteFile(Dir / "file", "x");
  FileSystem().ForceDirectories(Dir / "folder");
  ASSERT_EQ(symlink((Dir / "file").c_str(), (Dir / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  // The link points to a regular file and still counts as Other, so the kind belongs to the name
  // itself and not to its target. A missing name is a kind of its own, not an error.
  const std::pair<const char*, TFileKind> Cases[] = {{"file", TFileKind::Regular},
                                                     {"folder", TFileKind::Directory},
                                                     {"link", TFileKind::Other},
                                                     {"fifo", TFileKind::Other},
                                                     {"missing", TFileKind::None}};
  for (const auto& [Name, Kind] : Cases) EXPECT_EQ(FileSystem().GetFileKind(Dir / Name), Kind) << Name;
}

TEST(FileSystem, RenameReplaceSwapsInOneStepAndLinkNeverReplaces) {
  TTempDir Dir;
  WriteFile(Dir / "target", "old");
  WriteFile(Dir / "staged", "new");
  // The link gives the old file a second name. After the rename "target" means the new file, while
  // "kept" still reaches the old contents.
  ASSERT_TRUE(FileSystem().LinkFile(Dir / "target", Dir / "kept"));
  EXPECT_FALSE(FileSystem().LinkFile(Dir / "target", Dir / "staged"));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  ASSERT_TRUE(FileSystem().RenameReplace(Dir / "staged", Dir / "target"));
  EXPECT_EQ(ReadFile(Dir / "target"), "new");
  EXPECT_EQ(ReadFile(Dir / "kept"), "old");
  EXPECT_EQ(FileSystem().GetFileKind(Dir / "staged"), TFileKind::None);
  // The folder is passed along with the file because a rename changes the folder's entries, not
  // the file's data.
  EXPECT_TRUE(FileSystem().SyncWritten({Dir / "target"}, {Dir.Path()}));
}

// Whatever a planted link points to stays untouched: the name gets a new file.
TEST(FileSystem, WritersAndCopiesReplaceALinkInsteadOfWritingThroughIt) {
  TTempDir Dir;
  WriteFile(Dir / "outside", "precious");
  // The mode differs from the 0755 of the source, so a copy that set permissions through the link
  // would be noticed below.
  chmod((Dir / "outside").c_str(), 0600);
  WriteFile(Dir / "src", "copied");
  chmod((Dir / "src").c_str(), 0755);
  ASSERT_EQ(symlink((Dir / "outside").c_str(), (Dir / "copy").c_str()), 0);
  ASSERT_EQ(symlink((Dir / "outside").c_str(), (Dir / "written").c_str()), 0);
  ASSERT_TRUE(FileSystem().CopyFile(Dir / "src", Dir / "copy", false));
  std::unique_ptr<TFileWriter> Writer = FileSystem().CreateFileWriter(Dir / "written");
  ASSERT_TRUE(Writer);
  EXPECT_TRUE(Writer->Write("new", 3));
  // The writer is released before the files are read back, so the checks see the finished state.
  Writer.reset();
  EXPECT_EQ(ReadFile(Dir / "outside"), "precious");
  struct stat St {};
  stat((Dir / "outside").c_str(), &St);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  EXPECT_EQ(FileSystem().GetFileKind(Dir / "copy"), TFileKind::Regular);
  EXPECT_EQ(ReadFile(Dir / "copy"), "copied");
  EXPECT_EQ(ReadFile(Dir / "written"), "new");
  // With AFailIfExists even a dangling link counts as there.
  ASSERT_EQ(symlink((Dir / "nowhere").c_str(), (Dir / "dangling").c_str()), 0);
  // A check that followed the link would find nothing there and go on to create "nowhere"; the
  // last line of the test rules that out.
  EXPECT_FALSE(FileSystem().CopyFile(Dir / "src", Dir / "dangling", true));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  EXPECT_EQ(FileSystem().GetFileKind(Dir / "nowhere"), TFileKind::None);
}

TEST(FileSystem, FileWriterEmptiesWritesAndSetsTheSize) {
  TTempDir Dir;
  WriteFile(Dir / "f", "old contents");
  {
    std::unique_ptr<TFileWriter> Writer = FileSystem().CreateFileWriter(Dir / "f");
    ASSERT_TRUE(Writer);
    EXPECT_TRUE(Writer->Write("abc", 3));
    EXPECT_TRUE(Writer->Write("de", 2));
    // Five bytes have been written, and setting the size to 4 cuts off the "e".
    EXPECT_TRUE(Writer->SetSize(4));
  }
  EXPECT_EQ(ReadFile(Dir / "f"), "abcd");
  {
    std::unique_ptr<TFileWriter> Writer = FileSystem().CreateFileWriter(Dir / "f");
    ASSERT_TRUE(Writer);
    EXPECT_TRUE(Writer->Write("xy", 2));
    EXPECT_TRUE(Writer->SetSize(2));
    // Growing the file past the written data fills the gap with zero bytes. The expected string
    // needs its explicit length, since it would otherwise end at the first zero.
    EXPECT_TRUE(Writer->SetSize(4));
  }
  EXPECT_EQ(ReadFile(Dir / "f"), std::string("xy\0\0", 4));
  // Failure is a null writer, and the missing parent folder is not created on the way.
  EXPECT_FALSE(FileSystem().CreateFileWriter(Dir / "missing/f"));
  EXPECT_EQ(GetLastOSError(), ENOENT);
}

TEST(FileSystem, ReadRegularFileRefusesWhatIsNoFileWithoutWaitingAndStopsAtTheLimit) {
  TTempDir Dir;
  WriteFile(Dir / "small", "abc");
  // The limit of 100 is inclusive: exactly 100 bytes are read, and 101 are too many.
  WriteFile(Dir / "exact", std::string(100, 'x'));
  WriteFile(Dir / "large", std::string(101, 'x'));
  std::filesystem::create_symlink(Dir / "small", Dir / "link");
  std::filesystem::create_directory(Dir / "folder");
  // Nobody writes to the pipe: opening it for reading and waiting would never end.
  ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string Path;
    TFileRead Result;
    std::string Data;  // what AData holds afterwards
  };
  // Links are followed here, unlike in GetFileKind. The entry under /proc shows that the limit has
  // to apply to the bytes actually read, because the reported size says nothing about them.
  const Case Cases[] = {
      {Dir / "small", TFileRead::Done, "abc"},
      {Dir / "link", TFileRead::Done, "abc"},
      {Dir / "exact", TFileRead::Done, std::string(100, 'x')},
      {Dir / "large", TFileRead::TooLarge, "untouched"},
      // A size of 0 that grows while it is read.
      {"/proc/self/status", TFileRead::TooLarge, "untouched"},
      {Dir / "folder", TFileRead::NotRegular, "untouched"},
      {Dir / "fifo", TFileRead::NotRegular, "untouched"},
      {"/dev/zero", TFileRead::NotRegular, "untouched"},
      {Dir / "missing", TFileRead::Failed, "untouched"},
  };
  for (const Case& C : Cases) {
    // The preset text shows that AData is changed only when the whole file was read.
    std::string Data = "untouched";
    EXPECT_EQ(FileSystem().ReadRegularFile(C.Path, 100, Data), C.Result) << C.Path;
    EXPECT_EQ(Data, C.Data) << C.Path;
  }
  std::string Data;
  // The call is repeated outside the loop so that its error code is read directly after it.
  FileSystem().ReadRegularFile(Dir / "missing", 100, Data);
  EXPECT_EQ(GetLastOSError(), ENOENT);
}

TEST(FileSystem, ForceDirectoriesCreatesEveryParent) {
  TTempDir Dir;
  EXPECT_TRUE(FileSystem().ForceDirectories(Dir / "a/b/c"));
  EXPECT_TRUE(FileSystem().DirectoryExists(Dir / "a/b/c"));
  WriteFile(Dir / "file", "");
  // A regular file stands where a parent folder is needed, and it must not be replaced.
  EXPECT_FALSE(FileSystem().ForceDirectories(Dir / "file/sub"));
}

// Two holders in one process conflict as two processes do: the lock belongs to
// the open file, not to the process.
TEST(FileLock, ASecondHolderWaitsItsTimeThenGivesUp) {
  TTempDir Dir;
  std::unique_ptr<TFileLock> First = TFileLock::Acquire(Dir / "lock", 0);
  ASSERT_TRUE(First);
  // Null means that the lock stayed taken for the whole waiting time; a lock file that cannot be
  // opened raises an error, as the planted link shows.
  EXPECT_FALSE(TFileLock::Acquire(Dir / "lock", 120));
  First.reset();
  EXPECT_TRUE(TFileLock::Acquire(Dir / "lock", 0));
  ASSERT_EQ(symlink((Dir / "elsewhere").c_str(), (Dir / "planted").c_str()), 0);
  EXPECT_THROW(TFileLock::Acquire(Dir / "planted", 0), EOSError);
  // The lock file must not be created at the place the link points to.
  EXPECT_EQ(FileSystem().GetFileKind(Dir / "elsewhere"), TFileKind::None);
}

TEST(Paths, PrivateTempFolderIsOwnerOnly) {
  TTempDir Dir;
  TEnvGuard NoRuntime("XDG_RUNTIME_DIR", "");
  TEnvGuard Tmp("TMPDIR", Dir.Path());
  std::string Folder = GetPrivateTempFolder();
  struct stat St {};
  ASSERT_EQ(stat(Folder.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
  // A folder of that name that others can enter is refused, never used.
  chmod(Folder.c_str(), 0777);
  EXPECT_THROW(GetPrivateTempFolder(), EOSError);
}

TEST(Paths, RoamingAppDataFolderFollowsXdgAndIsCreated) {
  TTempDir Dir;
  // Neither "data" nor "home" exists yet, so both levels have to be created.
  TEnvGuard Data("XDG_DATA_HOME", Dir / "data/home");
  EXPECT_EQ(GetRoamingAppDataFolder(), Dir / "data/home");
  EXPECT_TRUE(FileSystem().DirectoryExists(Dir / "data/home"));
}

}  // namespace
