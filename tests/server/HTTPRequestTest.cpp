// The request object over both back-ends against a real server on 127.0.0.1: content
// types, cookies, custom headers, the body as text, the file form, and what it makes of
// answers other than 200.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "HttpTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

// Answers "/reply/<name>" with the body that the test put under that name.
TTestHandler Replies(std::map<std::string, TTestReply> AReplies) {
  // The map moves into the handler, so it lives as long as the server uses it. A target that is
  // not in the map gets the plain "ok" answer.
  return [Replies = std::move(AReplies)](const TTestRequest& ARequest) {
    auto It = Replies.find(ARequest.Target);
    return It == Replies.end() ? Reply("ok") : It->second;
  };
}

}  // namespace

TEST(HTTPRequestTest, ContentTypeOfEachOperation) {
  TTestHttpServer Server;
  // One operation together with the content type set on the request object beforehand. A type set
  // there wins over the operation's own default, also for a GET, which otherwise sends none.
  struct Case {
    std::string ObjectContentType;
    std::function<void(IfxHttpRequest&)> Send;
    std::string Expected;  // "" for none
  };
  // The lambdas in the table hold references to these variables and to URL, so all of them must be
  // declared before the table and outlive it.
  IfxHttpResponsePtr Response;
  std::string Text;
  const std::string URL = Server.URL();
  const Case Cases[] = {
      {"", [&](IfxHttpRequest& R) { R.Post(URL, "a=1", Response, ""); }, fxContentTypeForm},
      {"", [&](IfxHttpRequest& R) { R.Post(URL, "a=1", Text); }, fxContentTypeForm},
      {"", [&](IfxHttpRequest& R) { R.PostBytes(URL, "bytes", Response, ""); }, fxContentTypeBytes},
      {"", [&](IfxHttpRequest& R) { R.Get(URL, Text); }, ""},
      {"text/xml", [&](IfxHttpRequest& R) { R.Post(URL, "a=1", Response, ""); }, "text/xml"},
      {"text/xml", [&](IfxHttpRequest& R) { R.PostBytes(URL, "bytes", Response, ""); }, "text/xml"},
      {"text/xml", [&](IfxHttpRequest& R) { R.Get(URL, Text); }, "text/xml"},
  };
  for (const TBackend& Backend : Backends) {
    for (const Case& C : Cases) {
      // A new request object for each case keeps the content type of one case from reaching the
      // next.
      IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
      Request->SetContentType(C.ObjectContentType);
      C.Send(*Request);
      EXPECT_EQ(Server.LastRequest().Header("Content-Type"), C.Expected) << Backend.Name;
      // An expected "" could also be met by a header that is present but empty, so its presence is
      // checked separately.
      EXPECT_EQ(Server.LastRequest().HasHeader("Content-Type"), !C.Expected.empty()) << Backend.Name;
    }
  }
}

TEST(HTTPRequestTest, FormPostSendsTheTextAndGivesBodyAndCookies) {
  TTestHttpServer Server(Replies({{"/login", Reply("welcome", {{"Set-Cookie", "sid=42"}})}}));
  for (const TBackend& Backend : Backends) {
    IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
    // The entry is one "name=value" text; the server sees it as the header "method" with the value
    // "job_start".
    Request->CustomHeaders().Add("method=job_start");
    std::string Cookies, Text;
    // In this overload Cookies is a result: it receives what the server set. The missing Cookie
    // header checked below shows that it is not sent along.
    EXPECT_TRUE(Request->Post(Server.URL("/login"), "task=Привет", Cookies, Text)) << Backend.Name;
    EXPECT_EQ(Text, "welcome");
    EXPECT_NE(Cookies.find("sid=42"), std::string::npos) << Backend.Name << ": " << Cookies;
    TTestRequest Seen = Server.LastRequest();
    EXPECT_EQ(Seen.Method, "POST");
    EXPECT_EQ(Seen.Body, "task=Привет");
    EXPECT_EQ(Seen.Header("method"), "job_start");
    EXPECT_FALSE(Seen.HasHeader("Cookie")) << Backend.Name;
  }
}

TEST(HTTPRequestTest, CookiesAreSentWithGetAndPost) {
  TTestHttpServer Server;
  for (const TBackend& Backend : Backends) {
    IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
    IfxHttpResponsePtr Response;
    std::string Text;
    // Here the second argument is the cookie text to send. The next request carries its own text,
    // "sid=8", and nothing of "sid=7".
    Request->Get(Server.URL(), "sid=7", Text);
    EXPECT_EQ(Server.LastRequest().Header("Cookie"), "sid=7") << Backend.Name;
    Request->PostBytes(Server.URL(), "x", Response, "sid=8");
    EXPECT_EQ(Server.LastRequest().Header("Cookie"), "sid=8") << Backend.Name;
  }
}

TEST(HTTPRequestTest, BodyAsText) {
  struct Case {
    std::string Bytes;
    std::string Text;
  };
  // The byte order mark selects the decoding and is dropped from the text. After FF FE the bytes
  // 1F 04 are read low byte first as U+041F, "П"; after FE FF the same letter comes as 04 1F.
  // Without a mark the bytes are taken as they are.
  const Case Cases[] = {
      {"plain text", "plain text"},
      {"\xEF\xBB\xBFПривет", "Привет"},
      {std::string("\xFF\xFE\x1F\x04\x40\x04", 6), "Пр"},
      {std::string("\xFE\xFF\x04\x1F\x04\x40", 6), "Пр"},
      {"", ""},
  };
  for (const Case& C : Cases) {
    TTestHttpServer Server([&](const TTestRequest&) { return Reply(C.Bytes); });
    for (const TBackend& Backend : Backends) {
      // The start value shows that even an empty 200 answer overwrites Text; compare the 204
      // answer in the next test, which leaves it alone.
      std::string Text = "unchanged";
      EXPECT_TRUE(CreateHttpRequest(Backend.Create())->Get(Server.URL(), Text));
      EXPECT_EQ(Text, C.Text) << Backend.Name;
    }
  }
}

TEST(HTTPRequestTest, AnswersOtherThan200AreNoSuccess) {
  TTestHttpServer Server(Replies({{"/empty", Reply(204, "No Content")},
                                  {"/missing", Reply(404, "Not Found", "nothing here")},
                                  {"/fail", Reply(500, "Internal Server Error", "boom")}}));
  for (const TBackend& Backend : Backends) {
    IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
    std::string Text = "unchanged";
    // Status 204 counts as no success although it is no error either: both calls return false
    // without raising, and Text keeps its old value.
    EXPECT_FALSE(Request->Get(Server.URL("/empty"), Text)) << Backend.Name;
    EXPECT_FALSE(Request->Post(Server.URL("/empty"), "a=1", Text)) << Backend.Name;
    EXPECT_EQ(Text, "unchanged");
  }
  // WINHTTP gives the error status in the response; INDY raises it.
  IfxHttpRequestPtr WinRequest = CreateHttpRequest(CreateWinHttpLib());
  IfxHttpResponsePtr Response;
  // The call returns false but still fills Response, so the caller can read the status from it.
  EXPECT_FALSE(WinRequest->Post(Server.URL("/fail"), "a=1", Response, ""));
  EXPECT_EQ(Response->StatusCode(), 500);
  EXPECT_EQ(Response->StatusText(), "Internal Server Error");
  IfxHttpRequestPtr IndyRequest = CreateHttpRequest(CreateIndyHttpLib());
  EXPECT_EQ(ErrorOf([&] { IndyRequest->Post(Server.URL("/fail"), "a=1", Response, ""); }),
            "EfxHttpProtocolError: HTTP/1.1 500 Internal Server Error");
}

TEST(HTTPRequestTest, GetToFile) {
  // The explicit length 7 keeps the zero byte and what follows it; a string built from the bare
  // literal would end after "bin".
  TTestHttpServer Server(Replies({{"/file", Reply(std::string("bin\0ary", 7))},
                                  {"/missing", Reply(404, "Not Found", "nothing")}}));
  TTempDir Dir;
  for (const TBackend& Backend : Backends) {
    IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
    // The old content is longer than the seven bytes of the answer, so a file that was overwritten
    // but not truncated would fail the comparison.
    WriteFile(Dir / "out.bin", "older and longer content");
    EXPECT_TRUE(Request->GetToFile(Server.URL("/file"), Dir / "out.bin")) << Backend.Name;
    EXPECT_EQ(ReadFile(Dir / "out.bin"), std::string("bin\0ary", 7)) << Backend.Name;
    // A missing folder is not created; the failure to open the target file reaches the caller.
    EXPECT_THROW(Request->GetToFile(Server.URL("/file"), Dir / "no/such/folder/out.bin"), EFOpenError);
  }
  WriteFile(Dir / "kept.bin", "kept");
  // Only WINHTTP is used here because INDY raises on an error status instead of returning false.
  // The existing file must survive a failed download, so it may not be emptied before the status
  // is known.
  EXPECT_FALSE(CreateHttpRequest(CreateWinHttpLib())->GetToFile(Server.URL("/missing"), Dir / "kept.bin"));
  EXPECT_EQ(ReadFile(Dir / "kept.bin"), "kept");
}

TEST(HTTPRequestTest, RedirectWithoutLocationIsTheAnswer) {
  // Without a Location header there is nowhere to go, so the 302 itself is handed to the caller
  // with the result false.
  TTestHttpServer Server(Replies({{"/moved", Reply(302, "Found")}}));
  for (const TBackend& Backend : Backends) {
    IfxHttpResponsePtr Response;
    EXPECT_FALSE(CreateHttpRequest(Backend.Create())->Get(Server.URL("/moved"), "", Response));
    EXPECT_EQ(Response->StatusCode(), 302);
  }
  // One request for each back-end: neither of them tried again or followed anything.
  EXPECT_EQ(Server.Requests().size(), 2u);
}

TEST(HTTPRequestTest, RedirectToAnotherProtocolIsRefused) {
  TTestHttpServer Server(Replies({{"/moved", Reply(302, "Found", "", {{"Location", "file:///etc/passwd"}})}}));
  for (const TBackend& Backend : Backends) {
    IfxHttpResponsePtr Response;
    // The back-ends may raise different classes, so the check asks for the common base class.
    EXPECT_THROW(CreateHttpRequest(Backend.Create())->Get(Server.URL("/moved"), "", Response), Exception)
        << Backend.Name;
  }
}

TEST(HTTPRequestTest, EnvironmentProxyIsNotUsedUnlessAsked) {
  TTestHttpServer Server;
  // Both variables point to ports picked as free. A request that went through such a proxy would
  // find no listener and fail, so success means the direct way was taken.
  TEnvGuard Proxy("http_proxy", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()));
  TEnvGuard AllProxy("ALL_PROXY", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()));
  for (const TBackend& Backend : Backends) {
    std::string Text;
    EXPECT_TRUE(CreateHttpRequest(Backend.Create())->Get(Server.URL(), Text)) << Backend.Name;
  }
  EXPECT_EQ(Server.Requests().size(), 2u);
}
