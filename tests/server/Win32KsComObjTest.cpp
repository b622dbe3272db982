// The class register against the system's COM (Wine in CI): the fake library's real
// type library, a class that the system registry gives to another server, a class
// created through the system's registration, and a file without a type library.
#include <gtest/gtest.h>

#include "FakeComLibrary.h"
#include "TestSupport.h"
#include "platform/ComRuntime.h"
#include "platform/Registry.h"
#include "platform/SysExceptions.h"
#include "server/KsComObj.h"
#include "server/SERVINTFLib_TLB.h"

namespace {

// The global interface table of the system's COM: a class that every system
// registers, and that no library of ours describes.
constexpr TGUID CLASS_StdGlobalInterfaceTable = MakeGUID("{00000323-0000-0000-C000-000000000046}");
constexpr TGUID IID_IGlobalInterfaceTable = MakeGUID("{00000146-0000-0000-C000-000000000046}");

class Win32KsComObjTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterLibraryClasses(fake_com::LibraryPath()); }
  TComThreadScope Com;
  TTempDir Dir;
};

TEST_F(Win32KsComObjTest, TheTypeLibraryGivesTheLibraryNameAndEveryClass) {
  EXPECT_EQ(ClassIDFromName("servintflib.orbprovider"), CLASS_ORBProvider);
  EXPECT_EQ(ClassIDFromName("SERVINTFLib.CertificateProvider"),
            MakeGUID("{8E0C1F52-7D43-4C1B-9B1E-2A6F0D3C5B71}"));
  // Registered twice: still one entry per name, from the library registered last.
  RegisterLibraryClasses(fake_com::LibraryPath());
  EXPECT_EQ(ClassIDFromName("SERVINTFLIB.SESSIONPROVIDER"), CLASS_SessionProvider);
}

TEST_F(Win32KsComObjTest, ARegisteredClassComesFromItsLibraryWhateverTheSystemRegistrySays) {
  const std::string Key = "Software\\Classes\\CLSID\\" + GUIDToString(CLASS_ORBProvider) + "\\InprocServer32";
  TRegistryStore Store(TRegHive::CurrentUser);
  Store.OpenKey(Key, true, false)->WriteString("", Dir / "another-server.dll");
  TComPtr<IUnknown> Object = CreateComObjectEx(CLASS_ORBProvider);
  EXPECT_TRUE(QueryInterfaceOf<IORBProvider>(Object));
  Store.DeleteKey("Software\\Classes\\CLSID\\" + GUIDToString(CLASS_ORBProvider));
}

TEST_F(Win32KsComObjTest, AClassOfNoLibraryIsCreatedThroughTheSystemsRegistration) {
  std::string Library;
  ASSERT_FALSE(FindClassLibrary(CLASS_StdGlobalInterfaceTable, Library));
  TComPtr<IUnknown> Object = CreateComObjectEx(CLASS_StdGlobalInterfaceTable);
  ASSERT_TRUE(Object);
  void* Table = nullptr;
  ASSERT_EQ(Object->QueryInterface(IID_IGlobalInterfaceTable, &Table), S_OK);
  static_cast<IUnknown*>(Table)->Release();
}

TEST_F(Win32KsComObjTest, AFileWithoutATypeLibraryIsRefusedWithTheLoadersError) {
  WriteFile(Dir / "text.dll", "not a library");
  // A program file without a type library resource.
  for (const std::string& File : {Dir / "text.dll", std::string(UPDATER_EXE), Dir / "missing.dll"}) {
    try {
      RegisterLibraryClasses(File);
      ADD_FAILURE() << File << ": no exception";
    } catch (const EOleSysError& E) {
      EXPECT_LT(E.ErrorCode(), 0) << File;
      EXPECT_FALSE(E.Message().empty()) << File;
    }
  }
}

}  // namespace
