// The two HTTP back-ends against a real server on 127.0.0.1: what goes out on the wire,
// methods, error statuses, redirects, cookies, unreachable servers and the INDY
// back-end's connection pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FullListener.h"
#include "HttpTestSupport.h"
#include "TestHttpServer.h"
#include "server/HTTPRequestLines.h"
#include "server/RequestGiveUp.h"

namespace {

std::string Body(const IfxHttpResponsePtr& AResponse) {
  std::istream& Stream = AResponse->Document();
  Stream.seekg(0);
  return std::string(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(HTTPBackendTest, RequestGoesOutAsDescribed) {
  TTestHttpServer Server;
  TfxHttpHeaders Custom('=');
  Custom.Add("method=job_process");
  Custom.Add("sessionid=1234");
  for (const TBackend& Backend : Backends) {
    SCOPED_TRACE(Backend.Name);
    for (const std::string ContentType : {"text/xml", ""}) {
      TfxHttpRequestParams Params;
      Params.Init("POST", Server.URL("/job?x=1"));
      Params.URLData = std::string(3000, 'p');
      Params.ContentType = ContentType;
      Params.CustomHeaders = &Custom;
      IfxHttpResponsePtr Response;
      Backend.Create()->DoRequest(Params, Response);
      EXPECT_EQ(Response->StatusCode(), 200);
      EXPECT_EQ(Body(Response), "ok");

      TTestRequest Seen = Server.LastRequest();
      EXPECT_EQ(Seen.Method, "POST");
      EXPECT_EQ(Seen.Target, "/job?x=1");
      EXPECT_EQ(Seen.Version, "HTTP/1.1");
      EXPECT_EQ(Seen.Body, Params.URLData);
      EXPECT_EQ(Seen.HasHeader("Content-Type"), !ContentType.empty());
      EXPECT_EQ(Seen.Header("Content-Type"), ContentType);
      EXPECT_EQ(Seen.Header("method"), "job_process");
      EXPECT_EQ(Seen.Header("sessionid"), "1234");
      EXPECT_FALSE(Seen.HasHeader("Expect"));
      EXPECT_FALSE(Seen.HasHeader("Cookie"));
      bool WinHttp = std::string(Backend.Name) == "WINHTTP";
      EXPECT_EQ(Seen.Header(WinHttp ? "Accept-Encoding" : "Accept"), WinHttp ? "identity" : "*/*");
    }
  }
}

TEST(HTTPBackendTest, IndyMethods) {
  struct Case {
    std::string Method, Body;
    std::string Error;  // "" when the request goes out
    std::string SeenMethod;
  };
  const Case Cases[] = {
      {"POST", "x", "", "POST"},
      {"post", "x", "", "POST"},
      {"POST", "", "", "POST"},
      {"GET", "", "", "GET"},
      {"get", "", "", "GET"},
      {"GET", "x", "Exception: not impemented", ""},
      {"PUT", "", "Exception: HTTP (INDY): invalid request method \"PUT\"", ""},
      {"", "", "Exception: HTTP (INDY): invalid request method \"\"", ""},
  };
  TTestHttpServer Server;
  IfxHttpLibPtr Lib = CreateIndyHttpLib();
  for (const Case& C : Cases) {
    size_t Before = Server.Requests().size();
    std::string Error = ErrorOf([&] { SendRequest(*Lib, C.Method, Server.URL(), C.Body); });
    if (!C.Error.empty()) {
      EXPECT_EQ(Error, C.Error);
      EXPECT_EQ(Server.Requests().size(), Before) << C.Method;
      continue;
    }
    EXPECT_EQ(Error, "no error") << C.Method;
    EXPECT_EQ(Server.LastRequest().Method, C.SeenMethod);
    EXPECT_EQ(Server.LastRequest().Body, C.Body);
  }
}

TEST(HTTPBackendTest, LargeBodyCanBeTakenWhole) {
  std::string Large;
  for (int I = 0; I < 300000; ++I) Large += static_cast<char>('A' + I % 23);
  TTestHttpServer Server([&](const TTestRequest&) { return Reply(Large); });
  for (const TBackend& Backend : Backends) {
    IfxHttpResponsePtr Response = SendRequest(*Backend.Create(), "POST", Server.URL(), "x");
    EXPECT_EQ(Body(Response), Large) << Backend.Name;
    char First[10];
    Response->Document().seekg(0);
    Response->Document().read(First, sizeof First);  // a reader that has begun
    EXPECT_EQ(Response->TakeDocument(), Large) << Backend.Name << ": from the first byte";
    EXPECT_EQ(Body(Response), "") << Backend.Name << ": taken out";
  }
}

TEST(HTTPBackendTest, WinHttpSendsTheMethodAsWritten) {
  TTestHttpServer Server;
  IfxHttpLibPtr Lib = CreateWinHttpLib();
  SendRequest(*Lib, "PUT", Server.URL(), "data");
  EXPECT_EQ(Server.LastRequest().Method, "PUT");
  EXPECT_EQ(Server.LastRequest().Body, "data");
  EXPECT_EQ(ErrorOf([&] { SendRequest(*Lib, "GE T", Server.URL()); }),
            "EOleSysError: Invalid request method \"GE T\"");
}

TEST(HTTPBackendTest, ErrorStatus) {
  TTestHttpServer Server([](const TTestRequest& ARequest) {
    if (ARequest.Target == "/fail") return Reply(500, "Database Unavailable", "trace");
    return Reply("ok");
  });
  // WINHTTP gives the status back.
  IfxHttpResponsePtr Response = SendRequest(*CreateWinHttpLib(), "GET", Server.URL("/fail"));
  EXPECT_EQ(Response->StatusCode(), 500);
  EXPECT_EQ(Response->StatusText(), "Database Unavailable");
  EXPECT_EQ(Body(Response), "trace");

  // INDY raises it, and its connection is closed afterwards.
  IfxHttpLibPtr Lib = CreateIndyHttpLib();
  SendRequest(*Lib, "GET", Server.URL("/"));
  try {
    SendRequest(*Lib, "GET", Server.URL("/fail"));
    ADD_FAILURE() << "no error";
  } catch (const EfxHttpProtocolError& E) {
    EXPECT_EQ(E.Message(), "HTTP/1.1 500 Database Unavailable");
    EXPECT_EQ(E.ErrorCode(), 500);
    EXPECT_EQ(E.ErrorMessage(), "trace");
  }
  SendRequest(*Lib, "GET", Server.URL("/"));
  std::vector<TTestRequest> Seen = Server.Requests();
  ASSERT_EQ(Seen.size(), 4u);
  EXPECT_EQ(Seen[2].Connection, Seen[1].Connection);
#ifndef _WIN32
  // Wine's WinHTTP keeps finished connections for the whole process, not per
  // session, so that a closed session's connection serves the next request there.
  EXPECT_NE(Seen[3].Connection, Seen[2].Connection);
#endif
}

TEST(HTTPBackendTest, RedirectIsNotFollowed) {
  TTestHttpServer Server;
  TTestHttpServer Redirector([&](const TTestRequest&) {
    return Reply(302, "Found", "moved", {{"Location", Server.URL("/next")}});
  });
  for (const TBackend& Backend : Backends) {
    IfxHttpResponsePtr Response = SendRequest(*Backend.Create(), "POST", Redirector.URL(), "x");
    EXPECT_EQ(Response->StatusCode(), 302) << Backend.Name;
    EXPECT_EQ(Response->Headers().Values("location"), Server.URL("/next")) << Backend.Name;
    // INDY drops the body of a redirect.
    EXPECT_EQ(Body(Response), std::string(Backend.Name) == "INDY" ? "" : "moved") << Backend.Name;
  }
  EXPECT_EQ(Redirector.Requests().size(), 2u);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST(HTTPBackendTest, IndyCookies) {
  TTestHttpServer Server([](const TTestRequest& ARequest) {
    if (ARequest.Target == "/set") return Reply("set", {{"Set-Cookie", "c=3; Path=/"}});
    return Reply("ok");
  });
  IfxHttpLibPtr Lib = CreateIndyHttpLib();
  TfxHttpRequestParams Params;
  Params.Init("GET", Server.URL("/set"));
  Params.Cookies = "a=1; b=x=y;;";
  IfxHttpResponsePtr Response;
  Lib->DoRequest(Params, Response);
  std::string Sent = Server.LastRequest().Header("Cookie");
  EXPECT_NE(Sent.find("a=1"), std::string::npos) << Sent;
  EXPECT_NE(Sent.find("b=x=y"), std::string::npos) << Sent;
  // The response's cookies are all that the connection holds: sent and received.
  std::string Cookies = Response->Cookies();
  for (const char* Cookie : {"a=1", "b=x=y", "c=3"})
    EXPECT_NE(Cookies.find(Cookie), std::string::npos) << Cookies;

  // The next request on the same connection starts with no cookies, and still takes
  // the cookies that the server sets.
  SendRequest(*Lib, "GET", Server.URL("/other"));
  EXPECT_EQ(Server.Requests().back().Connection, Server.Requests().front().Connection);
  EXPECT_FALSE(Server.LastRequest().HasHeader("Cookie"));
  EXPECT_EQ(SendRequest(*Lib, "GET", Server.URL("/set"))->Cookies(), "c=3");
}

TEST(HTTPBackendTest, WinHttpCookies) {
  TTestHttpServer Server([](const TTestRequest& ARequest) {
    if (ARequest.Target == "/set") return Reply("set", {{"Set-Cookie", "c=3; Path=/"}});
    return Reply("ok");
  });
  IfxHttpLibPtr Lib = CreateWinHttpLib();
  TfxHttpRequestParams Params;
  Params.Init("GET", Server.URL("/set"));
  Params.Cookies = "a=1; b=2";
  IfxHttpResponsePtr Response;
  Lib->DoRequest(Params, Response);
  EXPECT_EQ(Server.LastRequest().Header("Cookie"), "a=1; b=2");
  EXPECT_EQ(Response->Cookies(), "c=3; Path=/");
  EXPECT_EQ(SendRequest(*Lib, "GET", Server.URL("/plain"))->Cookies(), "");
}

TEST(HTTPBackendTest, UnreachableServerIsErrorKind901) {
  TTestHttpServer Resetter([](const TTestRequest&) { return ResetReply(); });
  TTestHttpServer Failing([](const TTestRequest&) { return Reply(503, "Busy"); });
  const std::string Refused = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  struct Case {
    const TBackend& Backend;
    std::string URL;
    bool Unreachable;
  };
  const Case Cases[] = {
      {Indy, Refused, true},
      {WinHttp, Refused, true},
#ifndef _WIN32
      // WinHTTP under Wine reports a reset now as the reset, now as an answer that
      // could not be read (the same as a server that closes without answering).
      {Indy, Resetter.URL(), true},
#endif
      {WinHttp, Resetter.URL(), false},
      {Indy, Failing.URL(), false},
  };
  for (const Case& C : Cases) {
    IfxHttpLibPtr Lib = C.Backend.Create();
    try {
      SendRequest(*Lib, "POST", C.URL, "x");
      ADD_FAILURE() << C.Backend.Name << " " << C.URL << ": no error";
    } catch (const Exception& E) {
      EXPECT_EQ(Lib->SameError(E, 901), C.Unreachable)
          << C.Backend.Name << " " << C.URL << ": " << E.Message();
      EXPECT_FALSE(Lib->SameError(E, 900)) << C.Backend.Name;
    }
  }
  EXPECT_FALSE(CreateIndyHttpLib()->SameError(Exception("Connection refused"), 901));
}

// No connection, no answer, an answer slower than a byte a second: each ends the
// request after its time-out as a server that cannot be reached, with a text that
// says which.
TEST(HTTPBackendTest, TimeOutsEndTheRequestAsAServerThatCannotBeReached) {
  TFullListener Full;
  TTestHttpServer Silent([](const TTestRequest&) {
    TTestReply Late = Reply("late");
    Late.DelayMs = 4000;
    return Late;
  });
  TTestHttpServer Trickling([](const TTestRequest&) { return TrickleReply("slow answer", 1500); });
  struct Case {
    const char* Label;
    std::string URL;
    long ReceiveTimeout;
    std::string Text;
  };
  const Case Cases[] = {
      {"no connection", Full.URL(), 1, "Сервер не принял соединение за 1 с: " + Full.URL()},
      {"no answer", Silent.URL(), 1, "Сервер не отвечает 1 с: " + Silent.URL()},
      // Some bytes come in every two seconds, but fewer than two.
      {"a byte now and then", Trickling.URL(), 2,
       "Сервер отвечает медленнее байта в секунду дольше 2 с: " + Trickling.URL()},
  };
  for (const TBackend& Backend : Backends) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Backend.Name) + ", " + C.Label);
      TfxHttpLimits Limits = QuickLimits();
      Limits.ReceiveTimeout = C.ReceiveTimeout;
      IfxHttpLibPtr Lib = Backend.CreateLimited(Limits);
      try {
        SendRequest(*Lib, "POST", C.URL, "x");
        ADD_FAILURE() << "no error";
      } catch (const Exception& E) {
        // WINHTTP adds its error code.
        EXPECT_TRUE(E.Message().starts_with(C.Text)) << E.Message();
        EXPECT_TRUE(Lib->SameError(E, 901)) << E.Message();
      }
    }
  }
}

// An answer that passes the limit, also one without end, fails as soon as it passes
// it; the connection it came on is not used again.
TEST(HTTPBackendTest, AnAnswerPastTheSizeLimitIsCutOff) {
  TTestHttpServer Server([](const TTestRequest& ARequest) {
    if (ARequest.Target == "/endless") return EndlessReply();
    return Reply(std::string(ARequest.Target == "/large" ? (1 << 20) + 1 : 100000, 'a'));
  });
  TfxHttpLimits Limits;
  Limits.MaxResponseSize = 1 << 20;
  for (const TBackend& Backend : Backends) {
    SCOPED_TRACE(Backend.Name);
    IfxHttpLibPtr Lib = Backend.CreateLimited(Limits);
    for (const char* Path : {"/large", "/endless"}) {
      try {
        SendRequest(*Lib, "GET", Server.URL(Path));
        ADD_FAILURE() << Path << ": no error";
      } catch (const EfxHttpResponseTooLarge& E) {
        EXPECT_EQ(E.Message(), "Ответ сервера больше 1 МБ, приём прерван: " + Server.URL(Path));
        EXPECT_EQ(E.Limit(), 1u << 20);
        EXPECT_FALSE(Lib->SameError(E, 901));
      }
    }
    EXPECT_EQ(Body(SendRequest(*Lib, "GET", Server.URL("/small"))).size(), 100000u);
    std::vector<TTestRequest> Seen = Server.Requests();
    ASSERT_GE(Seen.size(), 3u);
    EXPECT_NE(Seen.back().Connection, Seen[Seen.size() - 2].Connection);
  }
}

// A request whose owner no longer wants the answer ends soon after the owner says so,
// however slowly the server answers; the thread's later requests are its own again.
TEST(HTTPBackendTest, GivenUpRequestEndsSoon) {
  TTestHttpServer Server([](const TTestRequest& ARequest) {
    if (ARequest.Target == "/slow") return TrickleReply("slow", 30000);
    return Reply("ok");
  });
  for (const TBackend& Backend : Backends) {
    SCOPED_TRACE(Backend.Name);
    IfxHttpLibPtr Lib = Backend.Create();
    std::atomic<bool> GiveUp{false};
    auto Start = std::chrono::steady_clock::now();
    std::thread Owner([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      GiveUp = true;
    });
    SetRequestGiveUpFlag(&GiveUp);
    EXPECT_THROW(SendRequest(*Lib, "GET", Server.URL("/slow")), ERunStopped);
    SetRequestGiveUpFlag(nullptr);
    Owner.join();
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
    EXPECT_EQ(Body(SendRequest(*Lib, "GET", Server.URL("/after"))), "ok");
  }
}

// A proxy gets the request with the whole URL as its target; "INDY" sends the given
// name and password in Basic with the first request.
TEST(HTTPBackendTest, ProxyGetsTheWholeURL) {
  TTestHttpServer Proxy;
  const std::string URL = "http://updates.example.invalid/job?x=1";
  for (const TBackend& Backend : Backends) {
    SCOPED_TRACE(Backend.Name);
    TfxHttpRequestParams Params;
    Params.Init("GET", URL);
    Params.ProxyServer = "127.0.0.1";
    Params.ProxyPort = std::to_string(Proxy.Port());
    IfxHttpResponsePtr Response;
    Backend.Create()->DoRequest(Params, Response);
    EXPECT_EQ(Body(Response), "ok");
    // The port may be written out (WinHTTP under Wine does).
    std::string Target = Proxy.LastRequest().Target;
    if (Target.starts_with("http://updates.example.invalid:80/")) Target.erase(30, 3);
    EXPECT_EQ(Target, URL);
    EXPECT_FALSE(Proxy.LastRequest().HasHeader("Proxy-Authorization"));
  }
  TfxHttpRequestParams Params;
  Params.Init("GET", URL);
  Params.ProxyServer = "127.0.0.1";
  Params.ProxyPort = std::to_string(Proxy.Port());
  Params.ProxyUserName = "user";
  Params.ProxyPassword = "pw";
  IfxHttpResponsePtr Response;
  CreateIndyHttpLib()->DoRequest(Params, Response);
  EXPECT_EQ(Proxy.LastRequest().Header("Proxy-Authorization"), "Basic dXNlcjpwdw==");
}

TEST(HTTPBackendTest, WinHttpFailureCarriesItsErrorCode) {
  const std::string URL = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  try {
    SendRequest(*CreateWinHttpLib(), "GET", URL);
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError& E) {
    EXPECT_EQ(E.ErrorCode(), static_cast<int>(0x80072EFDu));
    EXPECT_TRUE(E.Message().ends_with("\rError code: -2147012867")) << E.Message();
  }
}

namespace {

// Holds the answers to "/hold" back until Release.
class TGate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> Guard(FLock);
    FOpened.wait(Guard, [&] { return FOpen; });
  }
  void Release() {
    std::lock_guard<std::mutex> Guard(FLock);
    FOpen = true;
    FOpened.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FOpened;
  bool FOpen = false;
};

}  // namespace

TEST(HTTPBackendTest, IndyPoolGivesOverlappingRequestsTheirOwnConnections) {
  TGate Gate;
  TTestHttpServer Server([&](const TTestRequest& ARequest) {
    if (ARequest.Target == "/hold") Gate.Wait();
    return Reply(ARequest.Target);
  });
  IfxHttpLibPtr Lib = CreateIndyHttpLib();
  std::string FirstBody, SecondBody;
  std::thread First([&] { FirstBody = Body(SendRequest(*Lib, "GET", Server.URL("/hold"))); });
  ASSERT_TRUE(Server.WaitForRequests(1));
  std::thread Second([&] { SecondBody = Body(SendRequest(*Lib, "GET", Server.URL("/hold"))); });
  bool BothArrived = Server.WaitForRequests(2);
  Gate.Release();
  First.join();
  Second.join();
  ASSERT_TRUE(BothArrived);
  EXPECT_EQ(FirstBody + SecondBody, "/hold/hold");

  SendRequest(*Lib, "GET", Server.URL("/third"));
  std::vector<TTestRequest> Seen = Server.Requests();
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_NE(Seen[0].Connection, Seen[1].Connection);
#ifndef _WIN32
  // The third takes the last connection of the pool: the second one made. (Wine's
  // WinHTTP keeps finished connections for the whole process and hands out either.)
  EXPECT_EQ(Seen[2].Connection, Seen[1].Connection);
#endif
  EXPECT_EQ(Server.ConnectionCount(), 2);
}

// A kept connection that the server closed while it lay idle (its idle time ran out)
// fails the next request before any answer: that request goes once more, over a new
// connection. A request that fails on the new connection as well fails.
TEST(HTTPBackendTest, IndyRequestOnAConnectionTheServerClosedGoesAgainOnANewOne) {
  TTestHttpServer Server([&](const TTestRequest& ARequest) {
    if (ARequest.Target == "/closed" || (ARequest.Target == "/second" && ARequest.Connection == 1)) {
      TTestReply Closed;
      Closed.Action = TTestReply::TAction::Close;
      return Closed;
    }
    return Reply(ARequest.Target);
  });
  IfxHttpLibPtr Lib = CreateIndyHttpLib();
  EXPECT_EQ(Body(SendRequest(*Lib, "POST", Server.URL("/first"), "x")), "/first");
  EXPECT_EQ(Body(SendRequest(*Lib, "POST", Server.URL("/second"), "x")), "/second");
  std::vector<TTestRequest> Seen = Server.Requests();
  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[1].Connection, 1);
  EXPECT_EQ(Seen[2].Target, "/second");
  EXPECT_NE(Seen[2].Connection, 1);

  EXPECT_THROW(SendRequest(*Lib, "POST", Server.URL("/closed"), "x"), Exception);
  EXPECT_LE(Server.Requests().size(), 5u);
}

TEST(HTTPBackendTest, WinHttpUsesANewConnectionPerRequest) {
  TTestHttpServer Server;
  IfxHttpLibPtr Lib = CreateWinHttpLib();
  for (int I = 0; I < 3; ++I) SendRequest(*Lib, "GET", Server.URL());
  EXPECT_EQ(Server.ConnectionCount(), 3);
}

TEST(HTTPBackendTest, HeaderLineBreakIsRefused) {
  TTestHttpServer Server;
  TfxHttpHeaders Custom('=');
  Custom.Add("sessionid=1\r\nX-Injected: yes");
  for (const TBackend& Backend : Backends) {
    TfxHttpRequestParams Params;
    Params.Init("POST", Server.URL());
    Params.CustomHeaders = &Custom;
    IfxHttpResponsePtr Response;
    EXPECT_THROW(Backend.Create()->DoRequest(Params, Response), EArgumentException) << Backend.Name;
  }
  EXPECT_TRUE(Server.Requests().empty());
}

TEST(HTTPBackendTest, ProxyPortText) {
  struct Case {
    std::string Text;
    long Port;
  };
  const Case Cases[] = {{"8080", 8080}, {" 3128", 3128}, {"abc", 80}, {"", 80},
                        {"0", 80},      {"70000", 80},   {"-1", 80}};
  for (const Case& C : Cases) EXPECT_EQ(ProxyPortNumber(C.Text), C.Port) << C.Text;
}
