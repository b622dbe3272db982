/*
 * Checks which component library ends up registered for a client folder, by asking afterwards
 * which file CLASS_TransactEngine leads to. The fixture points the global ConnectionIniPath at a
 * temporary folder. Each case then writes its settings there, resets the connection settings,
 * registers a known library and only then calls RegisterClientLibraries, so the order of these
 * calls matters.
 */
#include "app/ClientLibraries.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "common/ClientNames.h"
#include "server/KsComObj.h"
#include "server/SERVINTFLib_TLB.h"
#include "settings/ClientIniParams.h"

namespace {

// Copies of a component library under other names stand for the client's controls;
// which copy a class was registered from shows what was registered last.
class ClientLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedIniPath = ConnectionIniPath;
    ConnectionIniPath = Dir / "Nerim2Clnt.ini";
    std::filesystem::create_directories(Dir / "sub");
    for (const char* Name : {"Grid.OCX", "sub/lib one.dll", "Other.dll"})
      std::filesystem::copy_file(FAKE_SERVINTF, Dir / Name);
  }
  void TearDown() override {
    ConnectionIniPath = FSavedIniPath;
    ResetConnectionSettings();
  }
  std::string RegisteredFrom() {
    std::string Library;
    EXPECT_TRUE(FindClassLibrary(CLASS_TransactEngine, Library));
    return Library;
  }
  TTempDir Dir;
  std::string FSavedIniPath;
};

TEST_F(ClientLibrariesTest, RegistersTheLibrariesThatLibPathNamesOrElseTheControls) {
  struct Case {
    const char* Settings;  // nullptr: no settings file
    std::string Expected;
  };
  // In the last case Other.dll is expected because its pattern stands second in the list, and a
  // later registration replaces an earlier one.
  const Case Cases[] = {
      {nullptr, Dir / "Grid.OCX"},
      {"[COMMON]\nLibPath=  \n", Dir / "Grid.OCX"},
      {"[COMMON]\nLibPath=\"sub\\lib one.dll\"\n", Dir / "sub/lib one.dll"},
      {"[COMMON]\nLibPath=sub\\*.DLL;Oth?r.dll\n", Dir / "Other.dll"},
  };
  for (const Case& C : Cases) {
    std::filesystem::remove(Dir / "Nerim2Clnt.ini");
    if (C.Settings) WriteFile(Dir / "Nerim2Clnt.ini", C.Settings);
    ResetConnectionSettings();
    // Without this the second case could pass on the Grid.OCX that the first one left, even if it
    // registered nothing.
    RegisterLibraryClasses(FAKE_SERVINTF);  // what was there before
    RegisterClientLibraries(Dir.Path());
    EXPECT_EQ(RegisteredFrom(), C.Expected) << (C.Settings ? C.Settings : "no settings file");
  }
}

}  // namespace
