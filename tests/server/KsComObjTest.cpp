/*
 * Exercises the registration of COM classes and the creation of objects with a fake library in
 * place of a real one. The fixture registers the library's classes first; the tests then look
 * classes up by name or ID, create objects through the library's factory, or register further
 * libraries from a temporary folder. Registrations are made through free functions and not held by
 * the fixture, so a later one changes what the following lookups find. The failure tests compare
 * the messages, which name the class and the library concerned.
 */
#include "server/KsComObj.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "FakeComLibrary.h"
#include "TestSupport.h"
#include "platform/SysExceptions.h"
#include "server/SERVINTFLib_TLB.h"

namespace {

class KsComObjTest : public ::testing::Test {
 protected:
  // Registering before each test points the classes back at the fake library, also after a test
  // that has moved them to a copy in its own temporary folder.
  void SetUp() override { RegisterLibraryClasses(fake_com::LibraryPath()); }
  TTempDir Dir;
};

TEST_F(KsComObjTest, FindsARegisteredClassByNameInAnyCase) {
  for (const char* Name : {"SERVINTFLib.TransactEngine", "servintflib.transactengine", "SerVintFLIB.TRANSACTengine"})
    EXPECT_EQ(ClassIDFromName(Name), CLASS_TransactEngine) << Name;
  std::string Library;
  ASSERT_TRUE(FindClassLibrary(CLASS_TransactEngine, Library));
  EXPECT_EQ(Library, fake_com::LibraryPath());
}

TEST_F(KsComObjTest, CreatesAnObjectThroughTheLibrarysFactory) {
  TComPtr<IUnknown> Object = CreateComObjectByName("SERVINTFLib.TransactEngine");
  EXPECT_TRUE(QueryInterfaceOf<ITransactEngine>(Object));
  // The object must refuse an interface of another class in the same library, which shows that the
  // factory made the class that was asked for.
  EXPECT_FALSE(QueryInterfaceOf<IORBProvider>(Object));
}

TEST_F(KsComObjTest, ALaterRegistrationReplacesTheLibraryOfAClass) {
  std::filesystem::copy_file(fake_com::LibraryPath(), Dir / "Copy.DLL");
  // A file that is no library makes registration fail, as the test of the failures shows, so this
  // file also proves that the mask keeps it out.
  WriteFile(Dir / "notes.txt", "not a library");
  RegisterLibraries(Dir.Path(), "*.dll");  // the mask matches without regard to case
  std::string Library;
  ASSERT_TRUE(FindClassLibrary(CLASS_ORBProvider, Library));
  // The same file, whichever separator the system's path has.
  EXPECT_EQ(std::filesystem::path(Library), std::filesystem::path(Dir / "Copy.DLL")) << Library;
  EXPECT_TRUE(CreateComObjectEx(CLASS_ORBProvider));
}

TEST_F(KsComObjTest, AMaskThatMatchesNothingRegistersNothing) {
  WriteFile(Dir / "notes.txt", "not a library");
  EXPECT_NO_THROW(RegisterLibraries(Dir.Path(), "*.ocx"));
  // A missing folder is treated like one without matching files: no error.
  EXPECT_NO_THROW(RegisterLibraries(Dir / "missing", "*.ocx"));
  EXPECT_THROW(ClassIDFromName("notes.txt"), EOleError);
}

TEST_F(KsComObjTest, FailuresSayWhatAndWhere) {
  // A well-formed ID that no library here offers. It serves both the lookup that finds no
  // registration and the factory request that the library turns down.
  const TGUID Unknown = MakeGUID("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  WriteFile(Dir / "text.dll", "not a library");
  struct Case {
    const char* Name;
    std::function<void()> Call;
    std::string Message;  // the start of the message
  };
  // The third case goes past the registration straight to a library that loads but lacks the
  // class, so its message carries the cause first, then the library and the class.
  const Case Cases[] = {
      {"unknown name", [] { ClassIDFromName("Lib.NoSuchClass"); }, "Класс Lib.NoSuchClass не зарегистрирован."},
      {"unregistered class", [&] { CreateComObjectEx(Unknown); },
       "Класс {01234567-89AB-CDEF-0123-456789ABCDEF} не зарегистрирован."},
      {"class the library lacks", [&] { CreateComObjectFromLibrary(Unknown, fake_com::LibraryPath()); },
       "Не найдена подходящая class factory. Возможно, класс неправильно зарегистрирован\r\r"
       "Ошибка при создании COM-объекта:\rБиблиотека: " +
           fake_com::LibraryPath() + "\rКласс: {01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {"file that is no library", [&] { RegisterLibraryClasses(Dir / "text.dll"); },
       "Error loading type library/DLL.\r"},
  };
  for (const Case& C : Cases) {
    try {
      C.Call();
      ADD_FAILURE() << C.Name << ": no exception";
    } catch (const EOleError& E) {
      // Only as many bytes as the expected text has are compared; whatever follows, such as a
      // system message, is left open.
      EXPECT_EQ(E.Message().substr(0, C.Message.size()), C.Message) << C.Name;
    }
  }
}

TEST_F(KsComObjTest, ALibraryThatCannotBeLoadedNamesItselfAndTheClass) {
  try {
    CreateComObjectFromLibrary(CLASS_ORBProvider, Dir / "missing.dll");
    FAIL() << "no exception";
  } catch (const EOSError& E) {
    // A file that cannot be loaded raises EOSError, not the EOleError of the other failures. The
    // system's own text comes first and may differ, so the test searches for the appended part
    // instead of comparing the whole message.
    EXPECT_NE(E.Message().find("missing.dll"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("\r\rОшибка при создании COM-объекта:\rБиблиотека: " + Dir / "missing.dll" +
                               "\rКласс: {DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}"),
              std::string::npos)
        << E.Message();
  }
}

}  // namespace
