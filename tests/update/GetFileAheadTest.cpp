// The requests ahead over the real HTTP transport against a local server: the
// session takes an answer that went ahead for exactly the same request text, once,
// and sends any other request itself; requests ahead that nobody will take are given
// up when their owner ends, however slowly the server answers.
#include "update/GetFileAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "TestHttpServer.h"
#include "jobs/NServerJobs.h"
#include "server/NServerConnHttp.h"
#include "server/NServerMain.h"
#include "settings/IniFiles.h"

namespace {

using TClock = std::chrono::steady_clock;

// A session over HTTP to the server's URL (answers not packed).
void InitSession(TNServer& ASession, const TTestHttpServer& AServer) {
  TMemIniFile Ini;
  Ini.SetText("[SERVER]\nServerMode=HTTP\nServerCompression=FALSE\nClientCompression=FALSE\n[HTTP]\nURL=" +
              AServer.URL("/") + "\n");
  ASession.Init(std::make_shared<TfxHTTPConnection>(&Ini));
}

std::string TextOf(TNServer& ASession, const char* AName, int64_t AOffset) {
  return WaitedJobText(ASession, GetFileRequest(AName, AOffset, 100000));
}

TGetFileAhead::TSettings Files(int ACount) {
  TGetFileAhead::TSettings Settings;
  Settings.FilesInFlight = ACount;
  return Settings;
}

TEST(GetFileAheadTest, TheSessionTakesTheAnswerOfTheSameRequestOnce) {
  TTestHttpServer Server([](const TTestRequest& ARequest) { return Reply("answer " + ARequest.Body); });
  TNServer Session;
  InitSession(Session, Server);
  TGetFileAhead Ahead(Session, Files(3), {{"\\a.bpl", 1000000}, {"\\b.bpl", 1000000}, {"\\c.bpl", 1000000}});
  Ahead.MoveTo(0, 0);  // the first chunks of a.bpl, b.bpl and c.bpl
  ASSERT_TRUE(Server.WaitForRequests(3));
  std::string Answer;
  Session.ProcessJob(TextOf(Session, "\\b.bpl", 0), Answer);
  EXPECT_NE(Answer.find("b.bpl"), std::string::npos) << Answer;
  EXPECT_EQ(Server.Requests().size(), 3u) << "taken from the requests ahead";
  Session.ProcessJob(TextOf(Session, "\\b.bpl", 0), Answer);
  EXPECT_EQ(Server.Requests().size(), 4u) << "an answer is given once: asked again, it is sent";
  Session.ProcessJob(TextOf(Session, "\\a.bpl", 100000), Answer);
  EXPECT_EQ(Server.Requests().size(), 5u) << "a request that did not go ahead is sent";
}

TEST(GetFileAheadTest, RequestsNobodyTakesAreGivenUpWhenTheOwnerEnds) {
  // Each answer would take over eight minutes, a byte every half second: too
  // fast for the receive time-out.
  TTestHttpServer Server([](const TTestRequest&) { return TrickleReply(std::string(1000, 'x'), 500); });
  TNServer Session;
  InitSession(Session, Server);
  auto Start = TClock::now();
  {
    TGetFileAhead Ahead(Session, Files(2), {{"\\a.bpl", 1000000}, {"\\b.bpl", 1000000}});
    Ahead.MoveTo(0, 0);
    ASSERT_TRUE(Server.WaitForRequests(2));
  }
  EXPECT_LT(TClock::now() - Start, std::chrono::seconds(5));
}

// Chunks ahead of a file's bytes, where the settings allow them, stay below the
// most bytes that the file may have (the size that a trusted manifest lists).
TEST(GetFileAheadTest, ChunksAheadInAFileStayBelowItsLimit) {
  TTestHttpServer Server([](const TTestRequest& ARequest) { return Reply("answer " + ARequest.Body); });
  TNServer Session;
  InitSession(Session, Server);
  TGetFileAhead::TSettings Settings = Files(1);
  Settings.ChunksAheadInFile = 4;
  {
    TGetFileAhead Ahead(Session, Settings, {{"\\a.bpl", 250000}});
    Ahead.MoveTo(0, 0);  // from 0, 100000 and 200000: 300000 is past the limit
    ASSERT_TRUE(Server.WaitForRequests(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::vector<TTestRequest> Requests = Server.Requests();
  ASSERT_EQ(Requests.size(), 3u);
  for (const TTestRequest& Request : Requests)
    EXPECT_EQ(Request.Body.find("300000"), std::string::npos) << Request.Body;
}

// A file's next chunk goes ahead only from an answer whose root says plainly that
// the file goes on, and by how much.
TEST(GetFileAheadTest, AnAnswerContinuesTheFileOnlyWhenItsRootSaysSo) {
  struct TCase {
    const char* Answer;
    std::optional<int64_t> Length;
  };
  const TCase Cases[] = {
      {"<CLIENTUPDATE action=\"get_file\" part_size=\"100000\" finished=\"0\"><FILE>AAAA</FILE></CLIENTUPDATE>", 100000},
      {"<?xml version=\"1.0\"?>\r\n<!-- x > y --><R finished='false' part_size='12'><FILE/></R>", 12},
      {"<R a=\"x>y\" part_size=\"5\" finished=\"0\"/>", 5},
      {"<R part_size=\"50000\" finished=\"1\"><FILE/></R>", std::nullopt},
      {"<R part_size=\"0\" finished=\"0\"><FILE/></R>", std::nullopt},
      {"<R part_size=\"x\" finished=\"0\"><FILE/></R>", std::nullopt},
      {"<R part_size=\"10\" finished=\"maybe\"><FILE/></R>", std::nullopt},
      {"<R part_size=\"10\"><FILE/></R>", std::nullopt},
      {"job started:17", std::nullopt},
      {"error:<ERROR/>", std::nullopt},
      {"<R part_size=\"10\" finished=\"0\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(ContinuingChunkLength(Case.Answer), Case.Length) << Case.Answer;
}

}  // namespace
