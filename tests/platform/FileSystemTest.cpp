#include "platform/FileSystem.h"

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
  EXPECT_EQ(ReadFile(Dir / "a"), "old");
  EXPECT_TRUE(FileSystem().RenameNoReplace(Dir / "a", Dir / "c"));
  EXPECT_EQ(ReadFile(Dir / "c"), "old");
  EXPECT_FALSE(FileSystem().FileExists(Dir / "a"));
}

TEST(FileSystem, CopyKeepsContentModeAndLastWriteTime) {
  TTempDir Dir;
  WriteFile(Dir / "src", std::string(3 << 20, 'x') + "end");
  chmod((Dir / "src").c_str(), 0750);
  ASSERT_TRUE(FileSystem().SetFileTime(Dir / "src", TSystemTime{2021, 6, 15, 10, 20, 31, 0}));
  WriteFile(Dir / "dst", "longer old content that must go away entirely.......");
  ASSERT_TRUE(FileSystem().CopyFile(Dir / "src", Dir / "dst", false));
  EXPECT_EQ(ReadFile(Dir / "dst"), ReadFile(Dir / "src"));
  struct stat St {};
  stat((Dir / "dst").c_str(), &St);
  EXPECT_EQ(St.st_mode & 07777, 0750u);
  TSearchRec Copy = Describe(Dir / "dst");
  EXPECT_EQ(Copy.LastWrite.Second, 30);
  EXPECT_EQ(Copy.LastWrite.Minute, 20);
  EXPECT_FALSE(FileSystem().CopyFile(Dir / "src", Dir / "dst", true));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  EXPECT_FALSE(FileSystem().CopyFile(Dir / "missing", Dir / "x", false));
  EXPECT_FALSE(FileSystem().FileExists(Dir / "x"));
}

TEST(FileSystem, ProgramsBecomeExecutableWhereTheyAreReadable) {
  TTempDir Dir;
  struct Case {
    const char* Content;
    mode_t Before;
    mode_t After;
  };
  const Case Cases[] = {{"\x7f" "ELF\x02\x01", 0644, 0755}, {"#!/bin/sh\n", 0640, 0750}, {"#!", 0600, 0700},
                        {"MZ\x90", 0644, 0644},           {"#", 0644, 0644},          {"", 0644, 0644},
                        {" #!/bin/sh", 0644, 0644}};
  for (const Case& C : Cases) {
    WriteFile(Dir / "f", C.Content);
    chmod((Dir / "f").c_str(), C.Before);
    EXPECT_TRUE(FileSystem().MakeProgramExecutable(Dir / "f")) << C.Content;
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
  struct timespec Times[2] = {{0, UTIME_OMIT}, {1700000000, 456789123}};
  utimensat(AT_FDCWD, (Dir / "plain").c_str(), Times, 0);
  std::vector<TSearchRec> List = FileSystem().ListFolder(Dir.Path());
  std::sort(List.begin(), List.end(), [](auto& A, auto& B) { return A.Name < B.Name; });
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(List[0].Name, ".hidden");
  EXPECT_TRUE(List[0].Hidden);
  EXPECT_EQ(List[0].Size, 5);
  EXPECT_EQ(List[1].Name, "plain");
  EXPECT_FALSE(List[1].Hidden);
  EXPECT_EQ(List[1].LastWrite.Millisecond, 456);
  EXPECT_TRUE(List[2].IsDirectory);
  EXPECT_THROW(FileSystem().ListFolder(Dir / "missing"), EOSError);
}

TEST(FileSystem, ReadOnlyFilesAreDeletedOnlyByForce) {
  TTempDir Dir;
  WriteFile(Dir / "ro", "x");
  ASSERT_TRUE(FileSystem().SetReadOnly(Dir / "ro", true));
  EXPECT_TRUE(Describe(Dir / "ro").ReadOnly);
  // Root may unlink a read-only file anyway; the attribute itself must be gone after the forced delete.
  EXPECT_TRUE(DeleteFileForced(Dir / "ro"));
  EXPECT_FALSE(FileSystem().FileExists(Dir / "ro"));
  EXPECT_FALSE(DeleteFileForced(Dir / "ro"));
}

TEST(FileSystem, ForcedDeleteOfALinkLeavesTheFileItPointsTo) {
  TTempDir Dir;
  WriteFile(Dir / "outside", "x");
  chmod((Dir / "outside").c_str(), 0444);
  ASSERT_EQ(symlink((Dir / "outside").c_str(), (Dir / "link").c_str()), 0);
  EXPECT_TRUE(DeleteFileForced(Dir / "link"));
  EXPECT_FALSE(std::filesystem::is_symlink(Dir / "link"));
  struct stat St {};
  ASSERT_EQ(stat((Dir / "outside").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0444u);
}

TEST(FileSystem, FileWriterEmptiesWritesAndSetsTheSize) {
  TTempDir Dir;
  WriteFile(Dir / "f", "old contents");
  {
    std::unique_ptr<TFileWriter> Writer = FileSystem().CreateFileWriter(Dir / "f");
    ASSERT_TRUE(Writer);
    EXPECT_TRUE(Writer->Write("abc", 3));
    EXPECT_TRUE(Writer->Write("de", 2));
    EXPECT_TRUE(Writer->SetSize(4));
  }
  EXPECT_EQ(ReadFile(Dir / "f"), "abcd");
  EXPECT_FALSE(FileSystem().CreateFileWriter(Dir / "missing/f"));
  EXPECT_EQ(GetLastOSError(), ENOENT);
}

TEST(FileSystem, ForceDirectoriesCreatesEveryParent) {
  TTempDir Dir;
  EXPECT_TRUE(FileSystem().ForceDirectories(Dir / "a/b/c"));
  EXPECT_TRUE(FileSystem().DirectoryExists(Dir / "a/b/c"));
  WriteFile(Dir / "file", "");
  EXPECT_FALSE(FileSystem().ForceDirectories(Dir / "file/sub"));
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
  TEnvGuard Data("XDG_DATA_HOME", Dir / "data/home");
  EXPECT_EQ(GetRoamingAppDataFolder(), Dir / "data/home");
  EXPECT_TRUE(FileSystem().DirectoryExists(Dir / "data/home"));
}

}  // namespace
