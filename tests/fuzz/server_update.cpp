// The server engine over answers of a hostile application server: the input is the
// compare_files answer followed by the get_file answers, separated by lines "--".
// The engine runs in a client folder of its own (one a.bpl) over the scripted
// session of the tests. Whatever the answers, the run ends with the system's
// exception or an update; nothing appears outside the client folder and the run's
// own files, and a failed run leaves every client file as it was.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ServerTestSupport.h"
#include "UpdateFixture.h"
#include "jobs/JobServices.h"
#include "jobs/NServerResult.h"
#include "platform/SysExceptions.h"
#include "server/NServerMain.h"
#include "ui/Application.h"
#include "update/UpdateFromServer.h"

namespace {

class TFuzzUpdate : public TUpdateFixture {
 public:
  TFuzzUpdate() {
    Pool = std::make_shared<TStdThreadPool>();
    Previous = InstallJobServices(
        {Pool, std::make_shared<TApplicationDispatcher>(), std::make_shared<TRecordingClock>(Trace)});
    TNServerErrorHandlers::Clear();
    DefaultServer().Init(Connection);
    WriteSettings("[SERVER]\r\nServerMode=HTTP\r\nRequestsInFlight=1\r\n");
    Put(Client + "/a.bpl", "AAAA", 10);
  }
  ~TFuzzUpdate() override {
    DefaultServer().Init(INServerConnectionPtr());
    Application().ProcessMessages();
    InstallJobServices(Previous);
    Pool.reset();
  }
  void TestBody() override {}
  using TUpdateFixture::Client;
  using TUpdateFixture::Tree;

  // Every file outside the client folder, the run log and the registry hives.
  std::set<std::string> Outside() const {
    std::set<std::string> Files;
    for (const std::string& Name : Tree(Dir.Path()))
      if (Name.rfind("client/", 0) != 0 && Name.rfind("log/", 0) != 0 && Name.rfind("config/", 0) != 0 &&
          Name.rfind("hklm.db", 0) != 0)
        Files.insert(Name);
    return Files;
  }

  std::shared_ptr<TEventTrace> Trace = std::make_shared<TEventTrace>();
  std::shared_ptr<TScriptedConnection> Connection = std::make_shared<TScriptedConnection>(Trace);
  std::shared_ptr<TStdThreadPool> Pool;
  TJobServices Previous;
};

bool IsStaged(const std::string& AName) {
  return AName.size() >= 5 && AName.compare(AName.size() - 5, 5, ".~new") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > 64 * 1024) return 0;
  std::string Input = FuzzText(AData, ASize);
  TFuzzUpdate Run;
  size_t Start = 0;
  for (int Count = 0; Count < 16; ++Count) {
    size_t End = Input.find("\n--\n", Start);
    Run.Connection->AnswerJob(Input.substr(Start, End == std::string::npos ? End : End - Start));
    if (End == std::string::npos) break;
    Start = End + 4;
  }
  std::set<std::string> Before = Run.Outside();
  bool Failed = false;
  try {
    TUpdateFromServer().UpdateFiles({"CLIENT"});
  } catch (const Exception&) {
    Failed = true;
  }
  FUZZ_CHECK(Run.Outside() == Before);
  if (Failed) {
    for (const std::string& Name : Run.Tree(Run.Client))
      FUZZ_CHECK(Name == "a.bpl" || IsStaged(Name));
    FUZZ_CHECK(ReadFile(Run.Client + "/a.bpl") == "AAAA");
  }
  return 0;
}
