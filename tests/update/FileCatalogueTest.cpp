/*
 * Checks how files are listed by masks and how two files are compared. Tests write files with
 * chosen times into a temporary folder; TFilesList turns masks into sorted keys with backslashes,
 * each leading to a TFileInfo that holds name, folder, size and time. CompareFilesEquals leaves
 * its CRC choice in the global CatalogueUseCRC, which outlives the call, so the fixture switches
 * it off after each test.
 */
#include "update/FileCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/SysExceptions.h"

namespace {

using TKeys = std::vector<std::string>;

// The time is set last, because writing the content would move it to the present. The fixed
// default gives files the same time unless a test asks for another.
void Put(const std::string& APath, const std::string& AContent, int64_t ASeconds = 1700000000, long ANanoseconds = 0) {
  std::filesystem::create_directories(std::filesystem::path(APath).parent_path());
  WriteFile(APath, AContent);
  SetLastWriteTime(APath, ASeconds, ANanoseconds);
}

// Keeps the list's order and its duplicates, so a comparison checks those too.
TKeys Keys(const TFilesList& AList) {
  TKeys Result;
  for (int I = 0; I < AList.Count(); ++I) Result.push_back(AList.Strings(I));
  return Result;
}

class FileCatalogueTest : public ::testing::Test {
 protected:
  ~FileCatalogueTest() override { CatalogueUseCRC = false; }
  TTempDir Root;
};

#ifndef _WIN32
// A file and a folder whose names differ only in case: a case-sensitive file system only.
TEST_F(FileCatalogueTest, MasksChooseFilesLevelByLevel) {
  for (const char* Name : {"a.bpl", "b.OCX", "c.txt", "x.bpl/inner.bpl", "updater.exe", "HELP", "Help/x.CHM",
                           "Help/deep/y.CHM", "Reports/Main.frx", "Reports/Sub/y.frx", ".hidden.bpl",
                           "reports2/z.frx"})
    Put(Root / Name, "x");
  struct Case {
    std::vector<std::string> Masks;
    TKeys Expected;
  };
  // Each mask adds its own matches, so updater.exe, chosen by two masks, is listed twice, and an
  // empty mask adds nothing. In the order of keys case is ignored and the backslash counts as a
  // character: reports2\z.frx comes before Reports\Main.frx because "2" (50) is less than the
  // backslash (92).
  const Case Cases[] = {
      {{"*.BPL", "*.OCX"}, {".hidden.bpl", "a.bpl", "b.OCX"}},  // the folder x.bpl is not entered
      {{"Reports/*.frx"}, {"Reports\\Main.frx"}},                 // no deeper than the mask
      {{"REPORTS\\\\*.FRX\\"}, {"Reports\\Main.frx"}},            // cleaned like a path
      {{"UPDATER.EXE", "*.EXE"}, {"updater.exe", "updater.exe"}},
      {{"HELP\\*.CHM"}, {"HELP", "Help\\x.CHM"}},  // a root file matching the first part counts too
      {{"*\\*.frx"},
       {".hidden.bpl", "a.bpl", "b.OCX", "c.txt", "HELP", "reports2\\z.frx", "Reports\\Main.frx", "updater.exe"}},
      {{"", "*.txt"}, {"c.txt"}},
  };
  for (const Case& C : Cases) {
    TFilesList List;
    EXPECT_TRUE(List.BuildFileList(C.Masks, Root.Path()));
    EXPECT_EQ(Keys(List), C.Expected) << C.Masks[0];
  }
}
#endif

TEST_F(FileCatalogueTest, KeysAreSortedWithoutRegardToCaseAndFoundByBinarySearch) {
  for (const char* Name : {"b.bpl", "A.bpl", "c.BPL", "a2.bpl"}) Put(Root / Name, "x");
  TFilesList List;
  ASSERT_TRUE(List.BuildFileList({"*.bpl"}, Root.Path() + "/"));
  // A.bpl comes before a2.bpl because the dot (46) is less than "2" (50).
  EXPECT_EQ(Keys(List), (TKeys{"A.bpl", "a2.bpl", "b.bpl", "c.BPL"}));
  int Index = -1;
  EXPECT_TRUE(List.Find("C.bpl", Index));
  EXPECT_EQ(Index, 3);
  // The root was given with a trailing slash, and Path returns it without one.
  EXPECT_EQ(List.GetData(Index)->Path(), Root.Path());
  EXPECT_EQ(List.GetData(Index)->GetFullPath(), Root / "c.BPL");
}

TEST_F(FileCatalogueTest, NothingFoundGivesFalseAndNoList) {
  Put(Root / "a.txt", "x");
  struct Case {
    std::string Root;
    const char* Why;
  };
  const Case Cases[] = {{Root / "missing", "no such folder"}, {Root.Path(), "no matching file"}, {"", "no root"}};
  for (const Case& C : Cases) {
    // Starts with a list in hand, so that the null below shows that the call dropped it and did
    // not merely leave the pointer alone.
    std::unique_ptr<TFilesList> List = std::make_unique<TFilesList>();
    EXPECT_FALSE(TFilesList::BuildFileList({"*.bpl"}, C.Root, List)) << C.Why;
    EXPECT_EQ(List, nullptr) << C.Why;
  }
}

TEST_F(FileCatalogueTest, TheClientListingKeepsEveryNameOfEachFolderItRead) {
  for (const char* Name : {"a.bpl", "b.txt", "a.bpl.~new", "Reports/Main.frx", "Reports/notes.txt", "Other/x.frx"})
    Put(Root / Name, "x");
  // The order of names within a folder is not part of the check. This sort goes by bytes, so Other
  // and Reports come before a.bpl.
  auto Sorted = [](std::vector<std::string> ANames) {
    std::sort(ANames.begin(), ANames.end());
    return ANames;
  };
  std::unique_ptr<TFilesList> List;
  // Two masks read the top folder twice: its names come once.
  ASSERT_TRUE(TFilesList::BuildFileList({"*.bpl", "Reports\\*.frx"}, Root.Path(), List, true));
  std::unordered_map<std::string, std::vector<std::string>> Folders = List->TakeFolderNames();
  // The top folder and Reports. Other is only a name in the top folder: no mask leads into it, so
  // it has no entry of its own.
  ASSERT_EQ(Folders.size(), 2u);
  EXPECT_EQ(Sorted(Folders[Root.Path()]), (std::vector<std::string>{"Other", "Reports", "a.bpl", "a.bpl.~new", "b.txt"}));
  EXPECT_EQ(Sorted(Folders[NativeSeparators(Root / "Reports")]), (std::vector<std::string>{"Main.frx", "notes.txt"}));
  // Other listings keep none.
  ASSERT_TRUE(TFilesList::BuildFileList({"*.bpl"}, Root.Path(), List));
  EXPECT_TRUE(List->TakeFolderNames().empty());
}

TEST_F(FileCatalogueTest, BadMasksRaiseAndKeepWhatWasAdded) {
  Put(Root / "a.bpl", "x");
  struct Case {
    const char* Mask;
    const char* Error;
  };
  const Case Cases[] = {{"\\*.bpl", "EArgumentException: Invalid characters in search pattern"},
                        {"a|b", "EArgumentException: Invalid characters in search pattern"},
                        {"[-z]*", "EMaskException: '[-z]*' is an invalid mask at (2)"}};
  for (const Case& C : Cases) {
    TFilesList List;
    // Stays empty if nothing is raised, and the comparison below then fails.
    std::string Error;
    try {
      // The good mask comes first, and its file is in the list before the bad mask raises. A
      // caller that catches the exception holds a partial list.
      List.BuildFileList({"*.bpl", C.Mask}, Root.Path());
    } catch (const Exception& E) {
      Error = std::string(E.ClassName()) + ": " + E.Message();
    }
    EXPECT_EQ(Error, C.Error);
    EXPECT_EQ(Keys(List), TKeys{"a.bpl"});
  }
}

TEST_F(FileCatalogueTest, FilesAreEqualBySizeAndExactTimeAndByCRCWhenAsked) {
  const int64_t T = 1700000000;
  Put(Root / "base", "same", T, 5000000);
  // Times count in whole milliseconds, cut down and not rounded: 5000000 and 5999999 ns are both 5
  // ms, while 6000000 ns is 6 ms and already differs.
  Put(Root / "1ms", "same", T, 6000000);
  Put(Root / "sub-ms", "same", T, 5999999);  // the same millisecond
  Put(Root / "other", "diff", T, 5000000);
  Put(Root / "longer", "same!", T, 5000000);
  struct Case {
    const char* Name;
    bool UseCRC;
    bool Equal;
  };
  // The file other has the size and time of base, so it passes as equal until the CRC is asked
  // for.
  const Case Cases[] = {{"1ms", false, false},   {"sub-ms", false, true}, {"other", false, true},
                        {"other", true, false},  {"longer", false, false}, {"base", true, true}};
  for (const Case& C : Cases) {
    EXPECT_EQ(TFileInfo::CompareFilesEquals(Root / "base", Root / C.Name, C.UseCRC), C.Equal) << C.Name;
    EXPECT_EQ(CatalogueUseCRC, C.UseCRC);
  }
}

// A path that is missing, empty or a folder gives false and no exception, so a caller cannot tell
// it from a real difference.
TEST_F(FileCatalogueTest, CompareFilesEqualsNeedsTwoExistingFiles) {
  Put(Root / "a", "x");
  EXPECT_FALSE(TFileInfo::CompareFilesEquals(Root / "a", Root / "missing", true));
  EXPECT_FALSE(TFileInfo::CompareFilesEquals("", Root / "a", true));
  EXPECT_FALSE(TFileInfo::CompareFilesEquals(Root / "a", Root.Path(), true));  // a folder is no file
  EXPECT_TRUE(TFileInfo::CompareFilesEquals(Root / "a", Root / "a", true));
}

TEST_F(FileCatalogueTest, AFileGivenByFullPathIsDescribedFromItsFolder) {
  Put(Root / "empty.dat", "", 1700000000, 123456789);
  TFileInfo Info(Root / "empty.dat");
  EXPECT_EQ(Info.FileName(), "empty.dat");
  EXPECT_EQ(Info.Path(), Root.Path());
  EXPECT_EQ(Info.Size(), 0);
  TSearchRec Rec;
  ASSERT_TRUE(FileSystem().GetFileInfo(Root / "empty.dat", Rec));
  EXPECT_EQ(Info.FileTime(), SystemTimeToDateTime(Rec.LastWrite));
  // 123456789 ns is cut down to 123 ms.
  EXPECT_EQ(Rec.LastWrite.Millisecond, 123);

  // A missing file gives an empty description and no exception. Size 0 does not reveal it, since
  // empty.dat has that too; the empty name does.
  TFileInfo Missing(Root / "missing.dat");
  EXPECT_EQ(Missing.FileName(), "");
  EXPECT_EQ(Missing.Path(), "");
  EXPECT_EQ(Missing.Size(), 0);
  EXPECT_EQ(Missing.FileTime(), 0);
}

TEST_F(FileCatalogueTest, CRCIsTheStandardOneComputedOnDemand) {
  Put(Root / "digits", "123456789");
  Put(Root / "empty", "");
  // This is the well-known CRC-32 check value for these nine digits, so a wrong polynomial or bit
  // order would show here.
  EXPECT_EQ(TFileInfo(Root / "digits").GetCRC32(), 0xCBF43926u);
  EXPECT_EQ(TFileInfo(Root / "empty").GetCRC32(), 0u);
  // Computed once: a later change of the file does not change the value.
  TFileInfo Info(Root / "digits");
  EXPECT_EQ(Info.GetCRC32(), 0xCBF43926u);
  WriteFile(Root / "digits", "other");
  // For the CRC of changed contents a caller needs a new TFileInfo.
  EXPECT_EQ(Info.GetCRC32(), 0xCBF43926u);
}

TEST_F(FileCatalogueTest, ObjectsCompareByValueNotByName) {
  TFileInfo A("a.bpl", "/x", 10, 45000.5), B("b.bpl", "/y", 10, 45000.5), C("a.bpl", "/x", 11, 45000.5);
  // A and B differ in name and folder but share size and time; C differs from A in size alone.
  // None of these files is on disk: with the CRC off, the values given are enough.
  EXPECT_TRUE(A.Equals(&A));
  EXPECT_TRUE(A.Equals(&B));
  EXPECT_FALSE(A.Equals(&C));
  EXPECT_FALSE(A.Equals(nullptr));
  EXPECT_EQ(A.GetFullPath(), std::string("/x") + PathDelim + "a.bpl");
  // An absolute name is used as it is and the folder is ignored; an empty folder adds no
  // separator.
  EXPECT_EQ(TFileInfo("/abs/name", "/x", 0, 0).GetFullPath(), "/abs/name");
  EXPECT_EQ(TFileInfo("name", "", 0, 0).GetFullPath(), "name");
}

}  // namespace
