/*
 * Checks the CORBA transport against a fake COM library that records each call as text and can be
 * told what to answer or where to fail. A test writes a settings file, builds a transport from it,
 * connects, and compares the recorded calls with the expected ones, often including their order.
 * The fake's record is shared state outside the fixture, so it is cleared before a test and again
 * wherever only the later calls matter. The last test runs in a process of its own, because it
 * needs a state in which no library has been registered.
 */
#include "server/NServerConnCorba.h"

#include <gtest/gtest.h>

#include "FakeComLibrary.h"
#include "TestSupport.h"
#include "common/ClientNames.h"
#include "common/CompressionUtils.h"
#include "platform/SysExceptions.h"
#include "server/KsComObj.h"
#include "settings/ClientIniParams.h"
#include "settings/IniFiles.h"

namespace {

using TStrings = std::vector<std::string>;

class CorbaIntfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLibraryClasses(fake_com::LibraryPath());
    fake_com::Reset();
  }
  // A transport over the fake library from the lines of section "CORBA".
  std::unique_ptr<TCorbaIntf> Transport(const std::string& ALines) {
    // The transport gets a plain pointer to the ini object, which the fixture owns. Another call
    // of Transport destroys the previous object, so an earlier transport should not be used after
    // that.
    WriteFile(Dir / "Nerim2Clnt.ini", "[CORBA]\n" + ALines);
    Ini = std::make_unique<TMemIniFile>(Dir / "Nerim2Clnt.ini");
    return std::make_unique<TCorbaIntf>(Ini.get());
  }
  std::unique_ptr<TCorbaIntf> Connected(const std::string& ALines = "Server=h:1\n") {
    auto Result = Transport(ALines);
    Result->Connect("user", false);
    // Drops the calls made by Connect, so that a test sees just the calls it causes itself.
    fake_com::Reset();
    return Result;
  }
  // Declared before Ini, so the folder is destroyed after the ini object that was read from it.
  TTempDir Dir;
  std::unique_ptr<TMemIniFile> Ini;
};

TEST_F(CorbaIntfTest, BuildsTheLocationsFromTheServerList) {
  struct Case {
    std::string Lines;
    std::string Session, DataSet, Engine;
  };
  // Each server in the list gives one address for each service, joined by ";". A location of its
  // own, as for DataSetProvider in the second case, replaces the one built from the list. A ";" at
  // the end counts as one more server with an empty name, which gives
  // "corbaloc:iiop:1.2@/SessionProvider".
  const Case Cases[] = {
      {"Server=a:2001;b:2001\n", "corbaloc:iiop:1.2@a:2001/SessionProvider;corbaloc:iiop:1.2@b:2001/SessionProvider",
       "corbaloc:iiop:1.2@a:2001/DataSetProvider;corbaloc:iiop:1.2@b:2001/DataSetProvider",
       "corbaloc:iiop:1.2@a:2001/TransactEngine;corbaloc:iiop:1.2@b:2001/TransactEngine"},
      {"Server=a:1\nDataSetProvider=corbaloc:iiop:1.2@x:9/DS\n", "corbaloc:iiop:1.2@a:1/SessionProvider",
       "corbaloc:iiop:1.2@x:9/DS", "corbaloc:iiop:1.2@a:1/TransactEngine"},
      {"Server=a:1;\n", "corbaloc:iiop:1.2@a:1/SessionProvider;corbaloc:iiop:1.2@/SessionProvider",
       "corbaloc:iiop:1.2@a:1/DataSetProvider;corbaloc:iiop:1.2@/DataSetProvider",
       "corbaloc:iiop:1.2@a:1/TransactEngine;corbaloc:iiop:1.2@/TransactEngine"},
      {"SessionProvider=s\nDataSetProvider=d\nTransactEngine=t\n", "s", "d", "t"},
  };
  for (const Case& C : Cases) {
    auto Corba = Transport(C.Lines);
    EXPECT_EQ(Corba->SessionProviderLocation(), C.Session) << C.Lines;
    EXPECT_EQ(Corba->DataSetProviderLocation(), C.DataSet) << C.Lines;
    EXPECT_EQ(Corba->TransactEngineLocation(), C.Engine) << C.Lines;
  }
}

TEST_F(CorbaIntfTest, AMissingLocationNamesTheSettingsFile) {
  // The first text lacks only the session provider, the second lacks everything. One missing
  // location is enough for the error, and it comes from the constructor, before any Connect.
  for (const char* Lines : {"DataSetProvider=d\nTransactEngine=t\n", ""}) {
    try {
      Transport(Lines);
      ADD_FAILURE() << "no exception for " << Lines;
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), "В ini-файле '" + Dir / "Nerim2Clnt.ini" + "' не найдены параметры соединения к серверу");
    }
  }
  // Without an ini object the connection settings count, and their file is named.
  WriteFile(Dir / "conn.ini", "[SERVER]\nServerMode=CORBA\n[CORBA]\nSessionProvider=s\n");
  // The path is a global, so it is saved here and put back at the end. ResetConnectionSettings
  // follows both changes, so that the settings are taken from the new path and not from what was
  // read earlier.
  std::string OldPath = ConnectionIniPath;
  ConnectionIniPath = Dir / "conn.ini";
  ResetConnectionSettings();
  try {
    TCorbaIntf Corba(nullptr);
    ADD_FAILURE() << "no exception without an ini object";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "В ini-файле '" + Dir / "conn.ini" + "' не найдены параметры соединения к серверу");
  }
  ConnectionIniPath = OldPath;
  ResetConnectionSettings();
}

TEST_F(CorbaIntfTest, ConnectCreatesAndBindsTheServicesInOrder) {
  // The setting is in seconds and the option in milliseconds: 3 becomes 3000. CallTimeout is not
  // set, so its default of 60000 appears. Both options are passed before Initialize, and the
  // session provider, unlike the other two services, gets no SetKeepAlive call.
  auto Corba = Transport("Server=h:1\nConnectTimeout=3\n");
  Corba->Connect("user", false);
  EXPECT_EQ(fake_com::Calls(), (TStrings{"ORBProvider.SetOption(ConnectTimeout=3000)",
                                         "ORBProvider.SetOption(CallTimeout=60000)",
                                         "ORBProvider.Initialize(1)",
                                         "DataSetProvider.SetLocation(corbaloc:iiop:1.2@h:1/DataSetProvider)",
                                         "DataSetProvider.SetBindMode(-1)",
                                         "DataSetProvider.SetKeepAlive(0)",
                                         "TransactEngine.SetLocation(corbaloc:iiop:1.2@h:1/TransactEngine)",
                                         "TransactEngine.SetBindMode(-1)",
                                         "TransactEngine.SetKeepAlive(0)",
                                         "SessionProvider.SetLocation(corbaloc:iiop:1.2@h:1/SessionProvider)",
                                         "SessionProvider.SetBindMode(-1)"}));
  // A second Connect replaces every object held.
  fake_com::Reset();
  Corba->Connect("user", false);
  // Only the presence of the four Free calls is checked here, not their place among the calls that
  // create the new objects.
  TStrings Calls = fake_com::Calls();
  for (const char* Freed : {"ORBProvider.Free()", "DataSetProvider.Free()", "TransactEngine.Free()",
                            "SessionProvider.Free()"})
    EXPECT_NE(std::find(Calls.begin(), Calls.end(), Freed), Calls.end()) << Freed;
}

TEST_F(CorbaIntfTest, SSLTakesTheCertificateFromTheProviderUnlessTheLoginIsByCertificate) {
  const std::string Lines = "Server=h:1\nUseSSL=True\nSSLProvider=servintflib.certificateprovider\n";
  auto Corba = Transport(Lines);
  EXPECT_TRUE(Corba->UseSSL());
  // The second argument says that the login is by certificate. Then the certificate provider is
  // not asked, and nothing about certificates is passed on.
  Corba->Connect("ivanov", true);
  for (const std::string& Call : fake_com::Calls())
    EXPECT_EQ(Call.find("Certificate"), std::string::npos) << Call;
  fake_com::Reset();
  Corba->Connect("ivanov", false);
  TStrings Calls = fake_com::Calls();
  // The record starts with the release of the objects from the first Connect, so the comparison
  // begins at Initialize.
  auto Start = std::find(Calls.begin(), Calls.end(), "ORBProvider.Initialize(1)");
  // Initialize and the ten calls after it make 11 entries. The check must stop the test when there
  // are fewer, because the range below would otherwise run past the end.
  ASSERT_GE(Calls.end() - Start, 11);
  // All four values are fetched before the first is passed on, and the provider is released as
  // soon as the ORB has them.
  EXPECT_EQ(TStrings(Start + 1, Start + 11),
            (TStrings{"CertificateProvider.GetCertificate(ivanov)", "CertificateProvider.GetPrivateKey(ivanov)",
                      "CertificateProvider.GetKeyPassword(ivanov)", "CertificateProvider.GetCACertificates()",
                      "ORBSecurity.SetVerifyMode(-1)", "ORBSecurity.SetCertificate(cert of ivanov)",
                      "ORBSecurity.SetPrivateKey(key of ivanov)", "ORBSecurity.SetKeyPassword(password of ivanov)",
                      "ORBSecurity.SetCACertificates(authorities)", "CertificateProvider.Free()"}));
}

TEST_F(CorbaIntfTest, TheSessionIDReachesTheServicesAsItsLow32Bits) {
  auto Corba = Connected();
  // 0x123456789 loses its top digit and leaves 0x23456789, which is 591751049. 0x80000001 fits in
  // 32 bits but has the sign bit set, so it arrives as -2147483647.
  Corba->SetSessionID(0x123456789LL);
  Corba->SetSessionID(0x80000001LL);
  EXPECT_EQ(fake_com::Calls(),
            (TStrings{"SessionProvider.SetSessionID(591751049)", "TransactEngine.SetSessionID(591751049)",
                      "DataSetProvider.SetSessionID(591751049)", "SessionProvider.SetSessionID(-2147483647)",
                      "TransactEngine.SetSessionID(-2147483647)", "DataSetProvider.SetSessionID(-2147483647)"}));
}

TEST_F(CorbaIntfTest, DisconnectClearsTheSessionAndReleasesInOrder) {
  auto Corba = Connected();
  // BeforeClose turns off the keep-alive of the transaction engine only. Disconnect then sets the
  // session ID to 0 in all three services while they still exist, and releases the ORB provider
  // last.
  Corba->BeforeClose();
  Corba->Disconnect();
  EXPECT_EQ(fake_com::Calls(),
            (TStrings{"TransactEngine.SetKeepAlive(0)", "SessionProvider.SetSessionID(0)",
                      "TransactEngine.SetSessionID(0)", "DataSetProvider.SetSessionID(0)", "DataSetProvider.Free()",
                      "TransactEngine.Free()", "SessionProvider.Free()", "ORBProvider.Free()"}));
  Corba->Disconnect();  // nothing held: nothing to do
  std::string Result;
  EXPECT_THROW(Corba->ProcessJob("<TASK/>", false, Result), Exception);
}

TEST_F(CorbaIntfTest, JobBytesArePackedWhenLargeAndResultsUnpackedWhenMarked) {
  // The text has 8 + 20000 + 9 = 20017 bytes, enough to be packed in place. The check for the
  // marker makes sure that the last case really tests unpacking.
  std::string Packed = "<RESULT>" + std::string(20000, 'x') + "</RESULT>";
  CompressIfLarge(Packed);
  ASSERT_TRUE(HasGzipMarker(Packed));
  struct Case {
    std::string Task;
    bool Compress;
    std::string Answer, Sent, Result;
  };
  // Sent is a piece of the recorded call, which shows the length and the start of the bytes:
  // "<TASK/>" gives "7:<TASK/". The second task is large but stays as it is because compression is
  // off, and its answer "gzipv" is one character short of the marker, so it comes back unchanged.
  // The third is packed both ways.
  const Case Cases[] = {
      {"<TASK/>", true, "<OK/>", "7:<TASK/", "<OK/>"},
      {std::string(9000, 'a'), false, "gzipv", "9000:aaaaaa", "gzipv"},
      {std::string(9000, 'a'), true, Packed, ":gzipv2", "<RESULT>" + std::string(20000, 'x') + "</RESULT>"},
  };
  auto Corba = Connected();
  for (const Case& C : Cases) {
    fake_com::Reset();
    fake_com::Set("result", C.Answer);
    std::string Result;
    Corba->ProcessJob(C.Task, C.Compress, Result);
    EXPECT_EQ(Result, C.Result);
    ASSERT_EQ(fake_com::Calls().size(), 1u);
    EXPECT_NE(fake_com::Calls()[0].find(C.Sent), std::string::npos) << fake_com::Calls()[0];
  }
  fake_com::Set("result", Packed);
  std::string Fetched;
  // FetchJob has no compression argument; the marker at the start of the answer alone decides that
  // it is unpacked.
  Corba->FetchJob(5, Fetched);
  EXPECT_EQ(Fetched, "<RESULT>" + std::string(20000, 'x') + "</RESULT>");
}

TEST_F(CorbaIntfTest, TheOtherOperationsGoToTheirServices) {
  auto Corba = Connected();
  EXPECT_EQ(Corba->StartJob("<TASK a=\"я\"/>"), 42);
  EXPECT_TRUE(Corba->CancelJob(42));
  Variant Status, Metadata;
  Corba->GetJobStatus(42, Status);
  Corba->GetMetadata("Клиенты", Metadata);
  EXPECT_EQ(Status, Variant("<JOB_STATUS/>"));
  EXPECT_EQ(Metadata, Variant(TVariantArray{Variant("Клиенты"), Variant(7)}));
  EXPECT_EQ(fake_com::Calls(),
            (TStrings{"TransactEngine.StartJob(<TASK a=\"я\"/>)", "TransactEngine.CancelJob(42)",
                      "TransactEngine.GetJobStatus(42)", "DataSetProvider.GetMetadata(Клиенты)"}));
  EXPECT_EQ(Corba->GetConnectionMode(), "CORBA");
}

TEST_F(CorbaIntfTest, FailuresCarryTheLibrarysMessage) {
  auto Corba = Connected();
  // Makes the fake fail in the named call. Its error text and code must both arrive in the
  // exception.
  fake_com::Set("fail", "TransactEngine.StartJob");
  try {
    Corba->StartJob("<TASK/>");
    ADD_FAILURE() << "no exception";
  } catch (const EOleException& E) {
    EXPECT_EQ(E.Message(), "Сбой TransactEngine.StartJob");
    EXPECT_EQ(E.ErrorCode(), E_FAIL);
  }
  // The failure is switched off first, so that the next error can only come from the extended
  // interface that the fake now withholds.
  fake_com::Set("fail", "");
  fake_com::Set("no-ex", "1");
  std::string Result;
  try {
    Corba->ProcessJob("<TASK/>", false, Result);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Ошибка получения интерфейса ITransactEngineEx");
  }
}

// A process in which no library registered the ORB provider's class, and none named
// ServIntf.dll lies beside the program: Connect says which library it needs.
TEST(CorbaIntfWithoutLibraryDeathTest, ConnectNamesTheMissingLibrary) {
  // In this style the child process starts the program anew and runs just this test, so
  // registrations made by earlier tests do not exist in it. A plain fork would inherit them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells the outcome: 0 for the expected message, 2 when the class is registered
  // after all, 3 for another message and 4 when Connect raises nothing.
  EXPECT_EXIT(
      {
        std::string Library;
        if (FindClassLibrary(CLASS_ORBProvider, Library)) std::_Exit(2);
        TCorbaIntf Corba("s", "d", "t");
        try {
          Corba.Connect("user", false);
        } catch (const Exception& E) {
          std::_Exit(E.Message() == "Необходимая библиотека \"ServIntf.dll\" не найдена!" ? 0 : 3);
        }
        std::_Exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
