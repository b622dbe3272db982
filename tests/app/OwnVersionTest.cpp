// The version block that the build puts into updater.exe: read back from the built
// program as any other file's version is read.
#include <gtest/gtest.h>

#include <string>

#include "common/KsFileUtils.h"
#include "TestSupport.h"

TEST(OwnVersion, UpdaterExeCarriesTheProjectVersion) {
  TFileVersionInfo Info;
  EXPECT_EQ(Info.GetFileVerStr(UPDATER_EXE, true), "1.0.0.1");
  EXPECT_EQ(Info.GetVerStr(false), "1.0");
  EXPECT_EQ(Info.GetStringValue("ProductName"), "Updater");
  EXPECT_EQ(Info.GetStringValue("CompanyName"), "Orvel");
  EXPECT_EQ(Info.GetStringValue("FileVersion"), "1.0.0.1");
  EXPECT_EQ(Info.GetStringValue("ProductVersion"), "1.0.0.1");
}

#ifndef _WIN32
// The Windows program carries a version resource instead of the ELF section.
TEST(OwnVersion, SectionIsNamedVersionInfo) {
  std::string Output;
  ASSERT_EQ(RunCommand(std::string("readelf -S -W '") + UPDATER_EXE + "'", &Output), 0);
  EXPECT_NE(Output.find(" .versioninfo "), std::string::npos) << Output;
}
#endif

TEST(OwnVersion, CutCopiesHaveNoVersion) {
  // A copy cut short anywhere after its first bytes loses the version: an ELF file
  // its section headers, which sit at the end, a PE image the end of its last
  // section's data.
  std::string Whole = ReadFile(UPDATER_EXE);
  TTempDir Dir;
  for (size_t Length : {size_t{0}, size_t{3}, size_t{64}, Whole.size() / 2, Whole.size() - 1}) {
    WriteFile(Dir / "updater.exe", Whole.substr(0, Length));
    TFileVersionInfo Info;
    EXPECT_EQ(Info.GetFileVerStr(Dir / "updater.exe", true), "") << Length;
    EXPECT_TRUE(Info.IsEmpty()) << Length;
  }
}
