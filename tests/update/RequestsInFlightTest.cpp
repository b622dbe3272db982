// The server engine with get_file requests in flight, against a transport that
// serves the chunks of files held in memory by each request's own name and offset,
// from any thread, like a server that answers concurrent requests of one session:
// whatever the count in flight, the chunks are written in order and the files come
// level; a failed chunk ahead fails the run when the engine comes to it, leaves the
// folder as it was, and no request is still running when the run has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "ServerTestSupport.h"
#include "UpdateFixture.h"
#include "common/Base64.h"
#include "common/NXMLUtils.h"
#include "jobs/NError.h"
#include "jobs/NServerResult.h"
#include "ui/Application.h"
#include "update/FileCatalogue.h"
#include "update/UpdateFromServer.h"

namespace {

using TFiles = std::vector<std::string>;

// Bytes that differ from chunk to chunk, so that a chunk out of place shows.
std::string Bytes(size_t ASize, unsigned ASeed) {
  std::string Text(ASize, '\0');
  for (size_t I = 0; I < ASize; ++I)
    Text[I] = static_cast<char>((I * 131 + ASeed * 7 + I / 100000) & 0xFF);
  return Text;
}

std::string CRCText(const std::string& AContents) {
  std::istringstream Stream(AContents);
  return std::to_string(StreamCRC32(&Stream));
}

class TFileServingConnection : public INServerConnection {
 public:
  // The server's files by the names of the instructions; set before the run.
  std::map<std::string, std::string> Files;
  // "<name>@<offset>": the request of that chunk fails.
  std::string FailAt;

  std::string GetConnectionMode() override { return "TEST"; }
  void Connect(const std::string&, bool) override {}
  void Disconnect() override {}
  void SetSessionID(int64_t) override {}
  void BeforeClose() override {}
  int StartJob(const std::string&) override { throw Exception("StartJob is not served"); }
  bool CancelJob(int) override { return false; }
  void GetJobStatus(int, Variant&) override { throw Exception("GetJobStatus is not served"); }
  void FetchJob(int, std::string&) override { throw Exception("FetchJob is not served"); }
  void GetMetadata(const std::string&, Variant&) override {}

  void ProcessJob(const std::string& ATask, bool, std::string& AResult) override {
    TXMLRoot Task = LoadXMLRoot(ATask);
    if (std::string(Task.Node.attribute("action").value()) == "compare_files") {
      AResult = CompareAnswer();
      return;
    }
    std::string Name = Task.Node.attribute("file_name").value();
    std::string Offset = Task.Node.attribute("offset").value();
    Enter(Name, std::stoul(Offset));
    Leave(Name + "@" + Offset);
    if (Name + "@" + Offset == FailAt) throw ENError("Сбой чтения файла " + Name, -1);
    const std::string& Contents = Files.at(Name);
    if (std::stoul(Offset) > Contents.size()) throw ENError("Смещение за концом файла " + Name, -1);
    size_t From = std::stoul(Offset);
    std::string Chunk = Contents.substr(From, 100000);
    bool Last = From + Chunk.size() >= Contents.size();
    AResult = "<CLIENTUPDATE part_size=\"" + std::to_string(Chunk.size()) + "\" finished=\"" +
              (Last ? "1" : "0") + "\"><FILE>" + EncodeBase64(Chunk) + "</FILE></CLIENTUPDATE>";
    Answered(Name, From + Chunk.size());
  }

  int MaxInFlight() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FMaxInFlight;
  }
  int InFlight() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FInFlight;
  }
  // The chunks asked for, "<name>@<offset>", in the order in which they came.
  TFiles Asked() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FAsked;
  }
  // Requests whose offset was not the count of bytes of the file answered before
  // they came, "<name>@<offset>".
  TFiles OutOfOrder() const {
    std::lock_guard<std::mutex> Guard(FLock);
    return FOutOfOrder;
  }

 private:
  std::string CompareAnswer() const {
    std::string Answer = "<CLIENTUPDATE>";
    for (const auto& [Name, Contents] : Files)
      Answer += "<FILE action=\"copy\" NAME=\"" + Name + "\" CRC=\"" + CRCText(Contents) + "\"/>";
    return Answer + "</CLIENTUPDATE>";
  }
  // A request waits a little for company, as one on the wire would, so that the
  // requests in flight meet here.
  void Enter(const std::string& AName, size_t AOffset) {
    std::unique_lock<std::mutex> Guard(FLock);
    if (AOffset != 0 && !FAnswered[AName].count(AOffset))
      FOutOfOrder.push_back(AName + "@" + std::to_string(AOffset));
    FMaxInFlight = std::max(FMaxInFlight, ++FInFlight);
    FChanged.notify_all();
    FChanged.wait_for(Guard, std::chrono::milliseconds(20), [this] { return FInFlight > 1; });
  }
  void Leave(const std::string& AChunk) {
    std::lock_guard<std::mutex> Guard(FLock);
    --FInFlight;
    FAsked.push_back(AChunk);
  }

  void Answered(const std::string& AName, size_t AEnd) {
    std::lock_guard<std::mutex> Guard(FLock);
    FAnswered[AName].insert(AEnd);
  }

  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::map<std::string, std::set<size_t>> FAnswered;  // chunk ends by name; guarded by FLock
  TFiles FOutOfOrder;                                  // guarded by FLock
  int FInFlight = 0;     // guarded by FLock
  int FMaxInFlight = 0;  // guarded by FLock
  TFiles FAsked;         // guarded by FLock
};

class RequestsInFlightTest : public TUpdateFixture {
 protected:
  RequestsInFlightTest() {
    FPreviousServices = InstallJobServices({Pool, std::make_shared<TApplicationDispatcher>(),
                                            std::make_shared<TRecordingClock>(Trace)});
    TNServerErrorHandlers::Clear();
    DefaultServer().Init(Connection);
  }
  ~RequestsInFlightTest() override {
    DefaultServer().Init(INServerConnectionPtr());
    Application().ProcessMessages();
    InstallJobServices(FPreviousServices);
    Pool.reset();
  }

  void SetRequestsInFlight(int ACount, int AChunksAhead = 0) {
    WriteSettings("[SERVER]\r\nServerMode=HTTP\r\nRequestsInFlight=" + std::to_string(ACount) +
                  "\r\nChunksAheadInFile=" + std::to_string(AChunksAhead) + "\r\n");
  }
  // UpdateFiles for CLIENT; the text of the error it raises, or "" when none.
  std::string Update() {
    try {
      TUpdateFromServer().UpdateFiles({"CLIENT"});
    } catch (const Exception& E) {
      return E.Message();
    }
    return "";
  }

  std::shared_ptr<TEventTrace> Trace = std::make_shared<TEventTrace>();
  std::shared_ptr<TFileServingConnection> Connection = std::make_shared<TFileServingConnection>();
  std::shared_ptr<TStdThreadPool> Pool = std::make_shared<TStdThreadPool>();

 private:
  TJobServices FPreviousServices;
};

TEST_F(RequestsInFlightTest, ChunksAreWrittenInOrderWhateverTheCountInFlight) {
  struct TCase {
    int Count;
    int ChunksAhead;
  };
  for (auto [Count, ChunksAhead] : {TCase{1, 0}, TCase{2, 0}, TCase{4, 0}, TCase{2, 2}}) {
    SCOPED_TRACE(std::to_string(Count) + " files, " + std::to_string(ChunksAhead) + " chunks ahead");
    std::filesystem::remove_all(Client);
    Put(Client + "/big.bpl", "old big");
    Connection = std::make_shared<TFileServingConnection>();
    DefaultServer().Init(Connection);
    Connection->Files = {{"\\big.bpl", Bytes(250000, 1)},
                         {"\\empty.bpl", ""},
                         {"\\huge.bpl", Bytes(700000, 2)},
                         {"\\one.bpl", Bytes(100000, 3)},
                         {"\\small.bpl", Bytes(10, 4)}};
    SetRequestsInFlight(Count, ChunksAhead);

    EXPECT_EQ(Update(), "");
    for (const auto& [Name, Contents] : Connection->Files)
      EXPECT_EQ(ReadFile(Client + "/" + Name.substr(1)), Contents) << Name;
    EXPECT_EQ(Tree(Client), (TFiles{"big.bpl", "empty.bpl", "huge.bpl", "one.bpl", "small.bpl"}));
    EXPECT_EQ(Connection->InFlight(), 0) << "a request outlived the run";
    EXPECT_LE(Connection->MaxInFlight(), Count * (1 + ChunksAhead));
    if (Count > 1) {
      EXPECT_GE(Connection->MaxInFlight(), 2);
    }
    // Asked for ahead of its bytes, a file gets requests that the engine may never
    // take: only the setting allows them.
    if (ChunksAhead > 0) continue;
    // Each chunk once, each after the answer before it of its file; one request
    // after the other, in the files' order.
    TFiles Expected{"\\big.bpl@0", "\\big.bpl@100000", "\\big.bpl@200000", "\\empty.bpl@0",
                    "\\huge.bpl@0", "\\huge.bpl@100000", "\\huge.bpl@200000",
                    "\\huge.bpl@300000", "\\huge.bpl@400000", "\\huge.bpl@500000",
                    "\\huge.bpl@600000", "\\one.bpl@0", "\\small.bpl@0"};
    TFiles Asked = Connection->Asked();
    if (Count == 1) {
      EXPECT_EQ(Asked, Expected);
    }
    std::sort(Asked.begin(), Asked.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Asked, Expected);
    EXPECT_EQ(Connection->OutOfOrder(), TFiles());
  }
}

// The failure of a request sent ahead is the failure of its chunk: the run fails
// there as it would have with the request sent after the chunk before, nothing is
// swapped in, the part fetched goes, and no request goes on after the run.
TEST_F(RequestsInFlightTest, AFailedRequestAheadFailsTheRunAndLeavesTheFolderAsItWas) {
  for (int Count : {1, 2, 4}) {
    SCOPED_TRACE(Count);
    std::filesystem::remove_all(Client);
    Put(Client + "/big.bpl", "old big");
    Put(Client + "/small.bpl", "old small");
    Connection = std::make_shared<TFileServingConnection>();
    DefaultServer().Init(Connection);
    Connection->Files = {{"\\big.bpl", Bytes(600000, 5)}, {"\\small.bpl", Bytes(10, 6)}};
    Connection->FailAt = "\\big.bpl@300000";
    SetRequestsInFlight(Count);

    EXPECT_NE(Update().find("Сбой чтения файла \\big.bpl"), std::string::npos);
    EXPECT_EQ(Tree(Client), (TFiles{"big.bpl", "small.bpl"}));
    EXPECT_EQ(ReadFile(Client + "/big.bpl"), "old big");
    EXPECT_EQ(ReadFile(Client + "/small.bpl"), "old small");
    EXPECT_EQ(Connection->InFlight(), 0) << "a request outlived the run";
    TFiles Asked = Connection->Asked();
    EXPECT_NE(std::find(Asked.begin(), Asked.end(), "\\big.bpl@300000"), Asked.end());
  }
}

}  // namespace
