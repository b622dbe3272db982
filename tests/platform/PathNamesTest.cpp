// The native path spelling on both systems, and files with Cyrillic names opened
// through the standard streams by the path object of the platform layer.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "TestSupport.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/PathNames.h"
#include "platform/Paths.h"

namespace {

// One path with the answers expected from the four functions. Root counts bytes, not characters,
// and Trimmed keeps the root even where it consists of delimiters.
struct TPathCase {
  const char* Path;
  size_t Root;
  bool Absolute;
  // Contained is true only for a relative path of plain names: an empty path, "." or ".." as a
  // part, and a doubled or trailing separator all make it false.
  bool Contained;
  const char* Trimmed;
};

void CheckPathCases(const std::vector<TPathCase>& ACases) {
  for (const TPathCase& Case : ACases) {
    // Puts the path into each failure message, since the checks in the loop share the same lines.
    SCOPED_TRACE(Case.Path);
    EXPECT_EQ(PathRootLength(Case.Path), Case.Root);
    EXPECT_EQ(IsAbsolutePath(Case.Path), Case.Absolute);
    EXPECT_EQ(IsContainedRelativePath(Case.Path), Case.Contained);
    EXPECT_EQ(WithoutTrailingDelimiters(Case.Path), Case.Trimmed);
  }
}

TEST(PathNames, RootsAbsolutePathsAndTrimmingOnEverySystem) {
  CheckPathCases({
      {"", 0, false, false, ""},
      {"/", 1, true, false, "/"},
      {"//", 1, true, false, "/"},
      {"/srv/client/", 1, true, false, "/srv/client"},
      {"client//", 0, false, false, "client"},
      {"a/b.dll", 0, false, true, "a/b.dll"},
      {"a/../b.dll", 0, false, false, "a/../b.dll"},
      {"./b.dll", 0, false, false, "./b.dll"},
      {"a//b.dll", 0, false, false, "a//b.dll"},
  });
}

#ifdef _WIN32
TEST(PathNames, DrivesSharesAndBothSeparatorsOnWindows) {
  // "C:" has a root but is not absolute, because it depends on the current folder of that drive.
  // The root of the share with the Cyrillic name takes 30 bytes: 9 up to its name, then 10 letters
  // of two bytes and a space. A colon later in the path names a stream of the file, so that path
  // is not contained.
  CheckPathCases({
      {"C:\\", 3, true, false, "C:\\"},
      {"C:/Program Files/", 3, true, false, "C:/Program Files"},
      {"C:\\Клиент\\\\", 3, true, false, "C:\\Клиент"},
      {"C:", 2, false, false, "C:"},
      {"C:client", 2, false, false, "C:client"},
      {"\\\\server\\share", 14, true, false, "\\\\server\\share"},
      {"\\\\server\\share\\", 14, true, false, "\\\\server\\share"},
      {"\\\\server\\Общая папка\\клиент\\", 30, true, false, "\\\\server\\Общая папка\\клиент"},
      {"//server/share/x", 14, true, false, "//server/share/x"},
      {"\\client", 1, true, false, "\\client"},
      {"a\\b.dll", 0, false, true, "a\\b.dll"},
      {"a\\..\\b.dll", 0, false, false, "a\\..\\b.dll"},
      {"a\\b.dll:stream", 0, false, false, "a\\b.dll:stream"},
  });
  EXPECT_EQ(JoinPath("C:\\", "a.dll"), "C:\\a.dll");
  EXPECT_EQ(JoinPath("C:/client/", "a.dll"), "C:/client/a.dll");
  // The root of a share ends without a separator, so one is added; the root of a drive already has
  // its own.
  EXPECT_EQ(JoinPath("\\\\server\\share", "a.dll"), "\\\\server\\share\\a.dll");
}
#else
TEST(PathNames, BackslashIsPartOfANameOnPosix) {
  // Without a slash, each of these is a single ordinary file name, hence no root and a contained
  // path.
  CheckPathCases({
      {"C:\\", 0, false, true, "C:\\"},
      {"\\\\server\\share", 0, false, true, "\\\\server\\share"},
  });
  // The backslash at the end belongs to the name and does not stand in for the separator.
  EXPECT_EQ(JoinPath("/srv/a\\", "b"), "/srv/a\\/b");
}
#endif

TEST(PathNames, JoinAddsOneSeparator) {
  // An empty folder adds no separator, which would turn a relative name into an absolute path.
  EXPECT_EQ(JoinPath("", "a.dll"), "a.dll");
  EXPECT_EQ(JoinPath("/", "a.dll"), "/a.dll");
  EXPECT_EQ(JoinPath("/srv/client", "a.dll"), std::string("/srv/client") + PathDelim + "a.dll");
  EXPECT_EQ(JoinPath("/srv/client/", "a.dll"), "/srv/client/a.dll");
}

TEST(PathNames, StreamsOpenFilesByTheirCyrillicNames) {
  TTempDir Dir;
  std::string Name = Dir / "Общая папка";
  ASSERT_TRUE(FileSystem().ForceDirectories(Name));
  std::string File = JoinPath(Name, "Отчёт.txt");
  {
    // The block closes the stream, so the data has been written out before the file is read again.
    std::ofstream Out(FileSystemPath(File), std::ios::binary);
    ASSERT_TRUE(Out);
    Out << "данные";
  }
  // The name that the stream made is the one that the file system lists.
  std::vector<std::string> Names = FileSystem().ListNames(Name);
  ASSERT_EQ(Names, std::vector<std::string>{"Отчёт.txt"});
  std::ifstream In(FileSystemPath(File), std::ios::binary);
  ASSERT_TRUE(In);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), "данные");
}

TEST(PathNames, AStreamThatDoesNotOpenGivesTheSystemsReason) {
  TTempDir Dir;
  std::ifstream In(FileSystemPath(Dir / "Нет такого.txt"), std::ios::binary);
  ASSERT_FALSE(In);
  // The stored code is cleared first, so ENOENT below can only come from TakeLastSystemError. That
  // call picks up the error left by the failed open and must run before other system calls
  // overwrite it.
  SetLastOSError(0);
  TakeLastSystemError();
  EXPECT_EQ(GetLastOSError(), ENOENT);
  std::string Text = SysErrorMessage(GetLastOSError());
  EXPECT_FALSE(Text.empty());
  EXPECT_NE(Text.back(), '\n');
}

}  // namespace
