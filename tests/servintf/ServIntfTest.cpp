// servintf.dll loaded as the updater loads it (dlopen, class description, class
// factories) and driven against the peer server's CORBA endpoint on 127.0.0.1: the
// classes and their interfaces, sessions and jobs with the same answers as over
// HTTP, packed payloads both ways, the location list (a dead location passed over,
// none reachable within the connect time-out), the server's refusals unchanged,
// calls from two threads at once, the ORB's options and SSL refused.
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "AppServer.h"
#include "AppServerClient.h"
#include "AppServerProcess.h"
#include "FullListener.h"
#include "LoopbackPorts.h"
#include "ServIntfLibrary.h"
#include "TestSupport.h"
#include "common/CompressionUtils.h"
#include "common/Digest.h"

namespace {

using TClock = std::chrono::steady_clock;

// Loaded once, at the first use, and shared by the tests of this program, so the library's state
// carries over from one test to the next.
TServIntfLibrary& Library() {
  static TServIntfLibrary Loaded(SERVINTF_DLL);
  return Loaded;
}

// Repeatable test content. With seed 9 it starts 63, 194, 69: 9 * 7, then 131 more each time, cut
// to a byte. The I / 251 term makes bytes 256 apart differ, so a block taken from a wrong offset
// does not look right by chance.
std::string Bytes(size_t ASize, unsigned ASeed) {
  std::string Text(ASize, '\0');
  for (size_t I = 0; I < ASize; ++I) Text[I] = static_cast<char>((I * 131 + ASeed * 7 + I / 251) & 0xFF);
  return Text;
}

std::u16string Wide(const std::string& AText) { return Utf8ToUtf16(AText); }

// "corbaloc:iiop:1.2@<host>:<port>/<service>".
std::string CorbaLocation(const std::string& AHost, int APort, const std::string& AService) {
  return "corbaloc:iiop:1.2@" + AHost + ":" + std::to_string(APort) + "/" + AService;
}

// Unsigned text: each use passes it through SignTask first.
const std::string LoginTask = "<SESSIONPROVIDER action=\"login\" LOGIN=\"nobody\" PASSWORD=\"ver3:" + MD5Hex("", true) +
                              "\" BUDGET_ID=\"0\" CURDATE=\"2026-12-16\"/>";

class ServIntfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can call the entry
    // points without a check of their own.
    ASSERT_TRUE(Library().Loaded());
    WriteFile(FRef / "MainController.exe", Bytes(7000, 9));
    // Larger than the 100000 bytes that the packing test asks for in one request.
    WriteFile(FRef / "big.bpl", Bytes(250000, 3));
  }

  // The peer server with its CORBA endpoint, both on free ports.
  void StartPeer(std::vector<std::string> AFlags = {}) {
    AFlags.insert(AFlags.end(), {"--corba-port", "0"});
    // ASSERT needs a function that returns void; the helpers below that return a value use EXPECT
    // instead.
    ASSERT_TRUE(FPeer.Start(FRef.Path(), AFlags, FLog)) << ReadFile(FLog);
    // The same server over HTTP gives the answers that the CORBA ones are compared with.
    FHttp = std::make_unique<TAppServerClient>(FPeer.Port());
  }
  // The service at the peer's CORBA endpoint on 127.0.0.1.
  std::string Location(const std::string& AService) const {
    return CorbaLocation("127.0.0.1", FPeer.CorbaPort(), AService);
  }

  // The ORB of the process, (re)initialised with the options.
  TComPtr<IORBProvider> StartOrb(const std::vector<std::pair<std::string, std::string>>& AOptions = {}) {
    TComPtr<IORBProvider> Orb = Library().Create<IORBProvider>(CLASS_ORBProvider);
    EXPECT_TRUE(Orb);
    // Options go in before Initialize, so that the start finds them in place.
    for (const auto& [Name, Value] : AOptions)
      EXPECT_EQ(Orb->SetOption(Wide(Name).c_str(), Wide(Value).c_str()), S_OK) << Name;
    EXPECT_EQ(Orb->Initialize(1), S_OK) << ErrorTextOf(Orb);
    return Orb;
  }

  template <class I>
  TComPtr<I> Service(const TGUID& AClassID, const std::string& ALocation) {
    TComPtr<I> Object = Library().Create<I>(AClassID);
    EXPECT_TRUE(Object);
    // S_OK is expected for a dead location too: the connection failure comes with the first
    // operation, as the connect time-out test shows.
    EXPECT_EQ(Object->SetLocation(Wide(ALocation).c_str()), S_OK) << ErrorTextOf(Object);
    EXPECT_EQ(Object->SetBindMode(-1), S_OK);
    return Object;
  }
  TComPtr<ITransactEngine> Engine(const std::string& ALocation) {
    TComPtr<ITransactEngine> Engine = Service<ITransactEngine>(CLASS_TransactEngine, ALocation);
    EXPECT_EQ(Engine->SetKeepAlive(0), S_OK);
    return Engine;
  }
  TComPtr<ITransactEngine> Engine() { return Engine(Location("TransactEngine")); }

  // ITransactEngineEx::ProcessJob; the result as it came, or AError's message.
  static HRESULT ProcessJob(const TComPtr<ITransactEngine>& AEngine, const std::string& ATask, std::string& AResult) {
    TComPtr<ITransactEngineEx> Ex = QueryInterfaceOf<ITransactEngineEx>(AEngine);
    if (!Ex) return E_NOINTERFACE;
    int32_t Length = 0;
    void* Buffer = nullptr;
    // The task goes as bytes with a length, not as a wide string, so a packed task passes
    // unchanged.
    HRESULT Result = Ex->ProcessJob(static_cast<int32_t>(ATask.size()), ATask.data(), &Length, &Buffer);
    if (Succeeded(Result)) AResult.assign(static_cast<const char*>(Buffer), Length);
    // Reached after a failure as well, when Buffer may still be the null it started with. The
    // result has been copied by now.
    CoTaskMemFree(Buffer);
    // The message is kept for the calling thread, so it is fetched here, on the thread that made
    // the call, before another call can replace it.
    if (Failed(Result)) AResult = ErrorTextOf(AEngine);
    return Result;
  }
  static std::string Process(const TComPtr<ITransactEngine>& AEngine, const std::string& ATask) {
    std::string Result;
    // On a failure the error text is printed and also returned, so the caller's own checks fail on
    // it too.
    EXPECT_EQ(ProcessJob(AEngine, ATask, Result), S_OK) << Result;
    return Result;
  }

  // Opens the anonymous session through the engine and gives it the id.
  int32_t Login(const TComPtr<ITransactEngine>& AEngine) {
    pugi::xml_document Answer = ParseAnswer(Process(AEngine, SignTask(LoginTask)));
    // A missing attribute reads as 0, which the check below reports.
    auto ID = static_cast<int32_t>(Answer.document_element().attribute("SESSION_ID").as_llong(0));
    EXPECT_GT(ID, 0);
    // The id is held by the object: another service, such as the data set provider, has to be
    // given it separately.
    EXPECT_EQ(AEngine->SetSessionID(ID), S_OK);
    return ID;
  }

  TTempDir FRef, FTemp;
  // Needs FTemp, so it must be declared after it. Members are destroyed in reverse order, which
  // also lets the server object go before the folders it uses.
  std::string FLog = FTemp / "appserver.log";
  TAppServerProcess FPeer;
  std::unique_ptr<TAppServerClient> FHttp;
};

TEST_F(ServIntfTest, DescribesItsClassesAndGivesTheirInterfaces) {
  const TComLibraryInfo* Info = Library().Describe();
  ASSERT_NE(Info, nullptr);
  EXPECT_STREQ(Info->Name, "SERVINTFLib");
  struct Case {
    const char* Name;
    TGUID ClassID;
    std::vector<TGUID> Gives;
    // An interface of another class, which shows that QueryInterface really refuses and does not
    // say yes to whatever it is asked.
    TGUID Lacks;
  };
  const Case Cases[] = {
      {"ORBProvider", CLASS_ORBProvider, {IORBProvider::IID, IORBSecurity::IID, IErrorText::IID}, IService::IID},
      {"DataSetProvider",
       CLASS_DataSetProvider,
       {IDataSetProvider::IID, IService::IID, IDispatch::IID, IErrorText::IID},
       ITransactEngineEx::IID},
      {"SessionProvider",
       CLASS_SessionProvider,
       {ISessionProvider::IID, IService::IID, IDispatch::IID, IErrorText::IID},
       ITransactEngine::IID},
      {"TransactEngine",
       CLASS_TransactEngine,
       {ITransactEngine::IID, ITransactEngineEx::IID, IService::IID, IDispatch::IID, IErrorText::IID},
       IORBProvider::IID},
  };
  // Fatal, because the loop reads Classes by index. The order of the classes is checked too.
  ASSERT_EQ(Info->ClassCount, std::size(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const Case& C = Cases[I];
    EXPECT_STREQ(Info->Classes[I].Name, C.Name);
    EXPECT_TRUE(Info->Classes[I].ClassID == C.ClassID) << C.Name;
    TComPtr<IUnknown> Object = Library().Create<IUnknown>(C.ClassID);
    ASSERT_TRUE(Object) << C.Name;
    for (const TGUID& IID : C.Gives) {
      // A new pointer in each turn releases the interface before the next query.
      TComPtr<IUnknown> Interface;
      EXPECT_EQ(Object->QueryInterface(IID, Interface.PutVoid()), S_OK) << C.Name << " " << GUIDToString(IID);
    }
    TComPtr<IUnknown> Missing;
    EXPECT_EQ(Object->QueryInterface(C.Lacks, Missing.PutVoid()), E_NOINTERFACE) << C.Name;
  }
  void* Factory = nullptr;
  // An interface id is passed as the class id, so it names no class of the library.
  EXPECT_EQ(Library().GetClassObject(IErrorText::IID, IClassFactory::IID, &Factory), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ServIntfTest, SessionAndJobsGiveTheHttpAnswers) {
  StartPeer({"--slow", "wait=300"});
  StartOrb();
  // The local variable hides the method of the same name, hence this->.
  TComPtr<ITransactEngine> Engine = this->Engine();
  int32_t Session = Login(Engine);
  const std::string Describe = SignTask("<CLIENTUPDATE action=\"get_resource_description\"/>");
  // The same signed text in the same session goes both ways, so the answers can be compared byte
  // for byte.
  EXPECT_EQ(Process(Engine, Describe), FHttp->PostRaw("job_process", Session, Describe).Body);

  // A background job: started, its status and its result as over HTTP.
  const std::string Echo = SignTask("<ECHO action=\"wait\" text=\"пример\"/>");
  int32_t Job = 0;
  ASSERT_EQ(Engine->StartJob(Wide(Echo).c_str(), &Job), S_OK) << ErrorTextOf(Engine);
  VARIANT Status;
  VariantInit(&Status);
  ASSERT_EQ(Engine->GetJobStatus(Job, &Status), S_OK) << ErrorTextOf(Engine);
  ASSERT_EQ(Status.vt, VT_BSTR);
  // Just some markup is asked for, because how far the job has got at this moment depends on
  // timing.
  EXPECT_NE(WideToUtf8(Status.bstrVal).find("<"), std::string::npos) << WideToUtf8(Status.bstrVal);
  VariantClear(&Status);
  // Longer than the 300 given to the server for "wait", so the job has finished before it is
  // fetched.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  TComPtr<ITransactEngineEx> Ex = QueryInterfaceOf<ITransactEngineEx>(Engine);
  int32_t Length = 0;
  void* Buffer = nullptr;
  ASSERT_EQ(Ex->FetchJob(Job, &Length, &Buffer), S_OK) << ErrorTextOf(Engine);
  std::string Fetched(static_cast<const char*>(Buffer), Length);
  CoTaskMemFree(Buffer);
  EXPECT_NE(Fetched.find("пример"), std::string::npos) << Fetched;
  // The fetched job is gone: its cancel is refused with the HTTP answer's text.
  int16_t Cancelled = 1;
  EXPECT_EQ(Engine->CancelJob(Job, &Cancelled), E_FAIL);
  EXPECT_EQ(ErrorTextOf(Engine), FHttp->PostForm("job_cancel", Session, {{"job_id", std::to_string(Job)}}).Body);
  // A fresh job, cancelled straight away while its wait should still be running.
  ASSERT_EQ(Engine->StartJob(Wide(Echo).c_str(), &Job), S_OK) << ErrorTextOf(Engine);
  ASSERT_EQ(Engine->CancelJob(Job, &Cancelled), S_OK) << ErrorTextOf(Engine);
  EXPECT_EQ(Cancelled, -1);
}

TEST_F(ServIntfTest, LargeAnswersAndTasksTravelPacked) {
  StartPeer();
  StartOrb();
  TComPtr<ITransactEngine> Engine = this->Engine();
  int32_t Session = Login(Engine);
  const std::string GetFile = SignTask(
      "<CLIENTUPDATE action=\"get_file\" file_name=\"big.bpl\" max_size=\"100000\" offset=\"0\"/>", true);
  std::string Answer = Process(Engine, GetFile);
  // Without this check the comparison below could pass on an answer that was not packed at all.
  ASSERT_TRUE(HasGzipMarker(Answer)) << Answer.substr(0, 40);
  // Compared after unpacking, so the two packed forms themselves need not be equal.
  EXPECT_EQ(Unpacked(Answer), Unpacked(FHttp->PostRaw("job_process", Session, GetFile).Body));

  std::string Echo = SignTask("<ECHO text=\"" + std::string(20000, 'x') + "\"/>");
  std::string Packed = Echo;
  CompressIfLarge(Packed);
  // Makes sure that 20000 characters are enough for CompressIfLarge to pack; otherwise the same
  // plain task would be sent twice.
  ASSERT_TRUE(HasGzipMarker(Packed));
  EXPECT_EQ(Process(Engine, Packed), Process(Engine, Echo)) << "a packed task is unpacked by the server";
  // The server's log proves that the task arrived packed; equal answers alone would not.
  EXPECT_NE(ReadFile(FLog).find("raw packed"), std::string::npos) << ReadFile(FLog);
}

TEST_F(ServIntfTest, DeadFirstLocationIsPassedOver) {
  StartPeer();
  StartOrb();
  TComPtr<ITransactEngine> Engine =
      this->Engine(CorbaLocation("127.0.0.1", ClosedPort(), "TransactEngine") + ";" + Location("TransactEngine"));
  // The first address refuses connections, so a login can succeed through the second one alone.
  Login(Engine);
  const std::string Describe = SignTask("<CLIENTUPDATE action=\"get_resource_description\"/>");
  EXPECT_EQ(AnswerKind(Process(Engine, Describe)), "ok");
}

TEST_F(ServIntfTest, NoLocationReachableFailsWithinTheConnectTimeout) {
  // In milliseconds. The refused ports are answered without waiting and get 1 second; the silent
  // addresses have to wait the time-out out, and 3 seconds leave room above it.
  StartOrb({{"ConnectTimeout", "1000"}});
  TFullListener Full;
  struct Case {
    std::vector<std::string> Locations;
    const char* Reason;
    double MaxSeconds;
  };
  const Case Cases[] = {
      {{CorbaLocation("127.0.0.1", ClosedPort(), "TransactEngine"),
        CorbaLocation("127.0.0.1", ClosedPort(), "TransactEngine")},
       "отклонено",
       1.0},
      {{CorbaLocation("127.0.0.1", Full.Port(), "TransactEngine")}, "время ожидания", 3.0},
      {{CorbaLocation("10.255.255.1", 2001, "TransactEngine")}, "время ожидания", 3.0},
  };
  for (const Case& C : Cases) {
    // An address that answers here would not run into the time-out, so the case would test
    // nothing.
    if (C.Locations[0].find("10.255.255.1") != std::string::npos && ConnectsAtOnce("10.255.255.1", 2001)) {
      std::cout << "[ SKIPPED  ] 10.255.255.1 answers here (an intercepting network), not a dropped address\n";
      continue;
    }
    std::string List;
    // Joins the list with ";" between the entries and none in front: A and B become "A;B".
    for (const std::string& Location : C.Locations) List += (List.empty() ? "" : ";") + Location;
    TComPtr<ITransactEngine> Engine = this->Engine(List);
    std::string Message;
    // Started after the engine is set up, so the measured time is that of the failing call.
    TClock::time_point Start = TClock::now();
    EXPECT_EQ(ProcessJob(Engine, SignTask(LoginTask), Message), E_FAIL);
    double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
    EXPECT_LE(Seconds, C.MaxSeconds) << List;
    EXPECT_EQ(Message.rfind("Нет соединения с сервером приложений: ", 0), 0u) << Message;
    EXPECT_NE(Message.find(C.Reason), std::string::npos) << Message;
    // The message has to name each location that was tried.
    for (const std::string& Location : C.Locations) EXPECT_NE(Message.find(Location), std::string::npos) << Message;
  }
}

TEST_F(ServIntfTest, ServerRefusalArrivesUnchanged) {
  StartPeer();
  StartOrb();
  TComPtr<ITransactEngine> Engine = this->Engine();
  // No login took place, so the server does not know this session.
  ASSERT_EQ(Engine->SetSessionID(424242), S_OK);
  const std::string Task = SignTask("<ECHO/>");
  int32_t Job = 0;
  EXPECT_EQ(Engine->StartJob(Wide(Task).c_str(), &Job), E_FAIL);
  std::string Http = FHttp->PostForm("job_start", 424242, {{"task", Task}}).Body;
  // Pins down which refusal this is, so the equality below cannot hold for some unrelated error.
  EXPECT_EQ(ErrorCode(Http), 8) << Http;
  EXPECT_EQ(ErrorTextOf(Engine), Http);
}

TEST_F(ServIntfTest, TwoThreadsCallTheSameObjectsAtOnce) {
  StartPeer();
  StartOrb();
  TComPtr<ITransactEngine> Engine = this->Engine();
  Login(Engine);
  // Each thread sends its own text, such as "t2-5" followed by 6000 letters; thread 1 adds 3000.
  // Different marks and sizes make swapped or mixed answers visible. A thread writes to its own
  // failure string and stops at its first failure.
  auto Run = [&](int AThread, std::string& AFailure) {
    for (int I = 0; I < 40 && AFailure.empty(); ++I) {
      std::string Text = "t" + std::to_string(AThread) + "-" + std::to_string(I) + std::string(AThread * 3000, 'y');
      std::string Answer;
      if (Failed(ProcessJob(Engine, SignTask("<ECHO text=\"" + Text + "\"/>"), Answer)))
        AFailure = Answer;
      else if (Answer.find(Text) == std::string::npos)
        AFailure = "another answer: " + Answer.substr(0, 80);
    }
  };
  std::string Failure1, Failure2;
  std::thread Second(Run, 2, std::ref(Failure2));
  Run(1, Failure1);
  // Failure2 belongs to the other thread until this join; reading it earlier would be a data race.
  Second.join();
  EXPECT_EQ(Failure1, "");
  EXPECT_EQ(Failure2, "");
}

TEST_F(ServIntfTest, MetadataAndStatusEqualTheHttpAnswers) {
  StartPeer();
  StartOrb();
  TComPtr<ITransactEngine> Engine = this->Engine();
  int32_t Session = Login(Engine);
  TComPtr<IDataSetProvider> DataSets =
      Service<IDataSetProvider>(CLASS_DataSetProvider, Location("DataSetProvider"));
  ASSERT_EQ(DataSets->SetSessionID(Session), S_OK);
  VARIANT Value;
  VariantInit(&Value);
  ASSERT_EQ(DataSets->GetMetadata(u"Клиенты", &Value), S_OK) << ErrorTextOf(DataSets);
  ASSERT_EQ(Value.vt, VT_BSTR);
  EXPECT_EQ(WideToUtf8(Value.bstrVal),
            FHttp->PostForm("get_metadata", Session, {{"provider_name", "Клиенты"}}).Body);
  // Frees the text and empties the variant, so it can take the next answer.
  VariantClear(&Value);
  // This test starts no job 77. The call still succeeds and the server's error text arrives as the
  // status, whereas CancelJob on a job that is gone returns E_FAIL.
  ASSERT_EQ(Engine->GetJobStatus(77, &Value), S_OK) << ErrorTextOf(Engine);
  ASSERT_EQ(Value.vt, VT_BSTR);
  EXPECT_EQ(WideToUtf8(Value.bstrVal), FHttp->PostForm("job_get_status", Session, {{"job_id", "77"}}).Body)
      << "an error answer stays an answer text";
  VariantClear(&Value);
}

TEST_F(ServIntfTest, OrbOptionsAreChecked) {
  TComPtr<IORBProvider> Orb = Library().Create<IORBProvider>(CLASS_ORBProvider);
  ASSERT_TRUE(Orb);
  struct Case {
    const char16_t* Name;
    const char16_t* Value;
    HRESULT Result;
  };
  // Names are case-sensitive and 0 is accepted; a negative number, a unit after the digits and an
  // empty value are refused.
  const Case Cases[] = {{u"ConnectTimeout", u"2500", S_OK}, {u"CallTimeout", u"0", S_OK},
                        {u"connecttimeout", u"1", E_INVALIDARG}, {u"ConnectTimeout", u"-1", E_INVALIDARG},
                        {u"CallTimeout", u"10s", E_INVALIDARG}, {u"ConnectTimeout", u"", E_INVALIDARG}};
  for (const Case& C : Cases) EXPECT_EQ(Orb->SetOption(C.Name, C.Value), C.Result) << WideToUtf8(C.Name);
  EXPECT_NE(ErrorTextOf(Orb).find("ConnectTimeout"), std::string::npos) << ErrorTextOf(Orb);
  char16_t* Value = nullptr;
  // Still the first value: the refused "-1" and the empty one after it did not replace it.
  ASSERT_EQ(Orb->GetOption(u"ConnectTimeout", &Value), S_OK);
  EXPECT_EQ(WideToUtf8(Value), "2500");
  SysFreeString(Value);
}

TEST_F(ServIntfTest, SslSettingsMakeTheBindFailWithoutConnecting) {
  StartPeer();
  TComPtr<IORBProvider> Orb = StartOrb();
  TComPtr<IORBSecurity> Security = QueryInterfaceOf<IORBSecurity>(Orb);
  ASSERT_TRUE(Security);
  // The settings themselves are accepted; the refusal comes with the first operation, when the
  // engine has to connect.
  EXPECT_EQ(Security->SetVerifyMode(-1), S_OK);
  EXPECT_EQ(Security->SetKeyPassword(u"secret-password"), S_OK);
  TComPtr<ITransactEngine> Engine = this->Engine();
  std::string Message;
  EXPECT_EQ(ProcessJob(Engine, SignTask(LoginTask), Message), E_FAIL);
  EXPECT_EQ(Message, "SSL-соединение не поддерживается этой сборкой библиотеки");
  // The log would hold "method=" if a request had come in, so this shows that the call failed
  // before it was sent.
  EXPECT_EQ(ReadFile(FLog).find("method="), std::string::npos) << "no request reached the server";
  EXPECT_EQ(StartOrb()->Initialize(1), S_OK) << "a new connection starts without SSL";
  // The same engine object works again after the restart, so the earlier refusal did not stick to
  // it.
  EXPECT_EQ(ProcessJob(Engine, SignTask(LoginTask), Message), S_OK) << Message;
}

}  // namespace
