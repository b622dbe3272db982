// The requests ahead over the real HTTP transport against a local server: the
// session takes an answer that went ahead for exactly the same request text, once,
// and sends any other request itself; requests ahead that nobody will take are given
// up when their owner ends, however slowly the server answers.
#include "update/GetFileAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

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

TEST(GetFileAheadTest, TheSessionTakesTheAnswerOfTheSameRequestOnce) {
  TTestHttpServer Server([](const TTestRequest& ARequest) { return Reply("answer " + ARequest.Body); });
  TNServer Session;
  InitSession(Session, Server);
  TGetFileAhead Ahead(Session, 2, {"\\a.bpl", "\\b.bpl"}, 100000);
  Ahead.MoveTo(0, 0);  // a.bpl from 0, b.bpl from 0, a.bpl from 100000
  ASSERT_TRUE(Server.WaitForRequests(3));
  std::string Answer;
  Session.ProcessJob(TextOf(Session, "\\b.bpl", 0), Answer);
  EXPECT_NE(Answer.find("b.bpl"), std::string::npos) << Answer;
  EXPECT_EQ(Server.Requests().size(), 3u) << "taken from the requests ahead";
  Session.ProcessJob(TextOf(Session, "\\b.bpl", 0), Answer);
  EXPECT_EQ(Server.Requests().size(), 4u) << "an answer is given once: asked again, it is sent";
  Session.ProcessJob(TextOf(Session, "\\c.bpl", 0), Answer);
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
    TGetFileAhead Ahead(Session, 2, {"\\a.bpl"}, 100000);
    Ahead.MoveTo(0, 0);
    ASSERT_TRUE(Server.WaitForRequests(2));
  }
  EXPECT_LT(TClock::now() - Start, std::chrono::seconds(5));
}

}  // namespace
