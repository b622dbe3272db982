/*
 * Checks how keys written with backslashes become native paths under a client folder. A resolver
 * is given a root, learns the names in a folder by reading it or from a seed, and answers from
 * what it has learnt. The answers of MayExist therefore depend on the Resolve, Seed and
 * NoteCreated calls made before it. Expected paths go through NativeSeparators, so the tables hold
 * with either separator.
 */
#include "update/ClientPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "jobs/NError.h"
#include "platform/Paths.h"

namespace {

TEST(ClientPaths, FolderPathsAreCleanedIntoNativeForm) {
  struct Case {
    const char* Given;
    const char* Native;
  };
  // Once the C++ escapes are read, the second input has one leading separator and two trailing
  // ones. Trailing and doubled inner separators go, but a leading pair stays, since a network
  // share name begins with one, and a lone root is not emptied.
  const Case Cases[] = {{"/srv/share/", "/srv/share"}, {"\\srv\\share\\\\", "/srv/share"},
                        {"/srv//share", "/srv/share"}, {"//srv/share", "//srv/share"},
                        {"/", "/"},                    {"", ""}};
  for (const Case& C : Cases) EXPECT_EQ(NativeFolderPath(C.Given), NativeSeparators(C.Native)) << C.Given;
  EXPECT_EQ(NativeKey("Reports\\Sub\\a.frx"), NativeSeparators("Reports/Sub/a.frx"));
  EXPECT_EQ(JoinNativePath("/c/", "a"), "/c/a");
  // A separator is added only when the folder does not end with one already.
  EXPECT_EQ(JoinNativePath("/c", "a"), std::string("/c") + PathDelim + "a");
}

TEST(ClientPaths, KeysTakeTheSpellingOfWhatExists) {
  TTempDir Root;
  std::filesystem::create_directories(Root / "reports/Sub");
  WriteFile(Root / "reports/Sub/Main.FRX", "x");
  WriteFile(Root / "A.bpl", "exact");
  WriteFile(Root / "a.bpl", "other case");
  TClientPathResolver Resolver(Root.Path());
  struct Case {
    const char* Key;
    std::string Path;
  };
  const Case Cases[] = {
      {"REPORTS\\sub\\main.frx", Root / "reports/Sub/Main.FRX"},
      {"Reports\\SUB\\new.frx", Root / "reports/Sub/new.frx"},
#ifndef _WIN32
      // Two names that differ only in case: a case-sensitive file system only.
      {"a.bpl", Root / "a.bpl"},  // an exact match wins
      {"A.bpl", Root / "A.bpl"},
#endif
      {"NewDir\\x.dll", Root / "NewDir/x.dll"},
      {"NEWDIR\\y.dll", Root / "NewDir/y.dll"},  // later keys follow the first spelling
      {"\\lead\\\\double", Root / "lead/double"},
  };
  // One resolver serves the whole table in order: NEWDIR\y.dll becomes NewDir/y.dll only because
  // NewDir\x.dll was resolved before it, as no such folder is on disk.
  for (const Case& C : Cases) EXPECT_EQ(Resolver.Resolve(C.Key), NativeSeparators(C.Path)) << C.Key;
}

TEST(ClientPaths, OnlyNamesMissingFromAFolderReadByTheResolverCannotExist) {
  TTempDir Root;
  std::filesystem::create_directories(Root / "sub");
  WriteFile(Root / "sub/old.dll", "x");
  TClientPathResolver Resolver(Root.Path() + "/");
  // These two calls make the resolver read sub and the root; it can rule a name out only in
  // folders it has read.
  EXPECT_EQ(Resolver.Resolve("SUB\\new.dll"), NativeSeparators(Root / "sub/new.dll"));
  EXPECT_EQ(Resolver.Resolve("top.dll"), NativeSeparators(Root / "top.dll"));
  struct Case {
    std::string Path;
    bool MayExist;
  };
  // Resolving sub/new.dll did not record it as existing. The folder unread was never read, so its
  // file may exist as far as the resolver knows, though the disk has neither.
  const Case Cases[] = {{Root / "sub/old.dll", true},      {Root / "sub/new.dll", false},
                        {Root / "sub/new.dll.~new", false}, {Root / "top.dll", false},
                        {Root / "unread/x.dll", true},      {Root / "sub", true}};
  for (const Case& C : Cases) EXPECT_EQ(Resolver.MayExist(NativeSeparators(C.Path)), C.MayExist) << C.Path;
  // Nothing is written here: the note alone changes the answer. Without it a file created after
  // its folder was read would still be denied.
  Resolver.NoteCreated(NativeSeparators(Root / "sub/new.dll.~new"));
  EXPECT_TRUE(Resolver.MayExist(NativeSeparators(Root / "sub/new.dll.~new")));
}

TEST(ClientPaths, ASeededFolderIsNotReadAgain) {
  TTempDir Root;
  std::filesystem::create_directories(Root / "sub");
  WriteFile(Root / "sub/Old.dll", "x");
  TClientPathResolver Resolver(Root.Path());
  // The names given stand for the folder: what it holds now is not looked at.
  Resolver.Seed(NativeSeparators(Root / "sub"), {"Seeded.DLL"});
  Resolver.Seed(NativeSeparators(Root / "sub"), {"second.dll"});  // the first seed stays
  EXPECT_EQ(Resolver.Resolve("SUB\\seeded.dll"), NativeSeparators(Root / "sub/Seeded.DLL"));
  // The disk has Old.dll, but the seed does not list it, so the key keeps its own spelling and
  // MayExist denies a file that is there. A seed must therefore name everything in its folder.
  EXPECT_EQ(Resolver.Resolve("SUB\\old.dll"), NativeSeparators(Root / "sub/old.dll"));
  EXPECT_FALSE(Resolver.MayExist(NativeSeparators(Root / "sub/Old.dll")));
  EXPECT_TRUE(Resolver.MayExist(NativeSeparators(Root / "sub/Seeded.DLL")));
  // A folder read before a seed keeps what was read.
  EXPECT_EQ(Resolver.Resolve("top.dll"), NativeSeparators(Root / "top.dll"));
  Resolver.Seed(NativeSeparators(Root.Path()), {"TOP.DLL"});
  EXPECT_EQ(Resolver.Resolve("Top.dll"), NativeSeparators(Root / "top.dll"));
}

TEST(ClientPaths, KeysThatLeaveTheFolderAreRefused) {
  TTempDir Root;
  TClientPathResolver Resolver(Root.Path());
  // The last key would stay inside the folder, yet a single dot part is refused as well.
  for (const char* Key : {"..\\outside.dll", "a\\..\\..\\b", ".\\a"}) EXPECT_THROW(Resolver.Resolve(Key), ENError) << Key;
}

}  // namespace
