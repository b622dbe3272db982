// The request layer against real daemons on loopback ports: nginx for chains of
// redirects and for TLS, tinyproxy for a forward proxy with and without basic
// authentication. Each test starts and stops its own daemon and skips when the program
// is not installed.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "TestDaemon.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace {

#define REQUIRE_PROGRAM(Name, Package)                                                          \
  if (FindProgram(Name).empty()) GTEST_SKIP() << Name " is not installed (Debian package " Package ")"

// nginx location blocks of a chain of redirects /<name>/1 .. /<name>/<count>, the last
// one pointing at AFinal.
std::string RedirectChain(const std::string& AName, int ACount, int APort, const std::string& AFinal) {
  std::string Blocks;
  for (int I = 1; I <= ACount; ++I) {
    std::string Next = I < ACount ? "http://127.0.0.1:" + std::to_string(APort) + "/" + AName + "/" + std::to_string(I + 1)
                                   : AFinal;
    Blocks += "    location = /" + AName + "/" + std::to_string(I) + " { return 302 " + Next + "; }\n";
  }
  return Blocks;
}

}  // namespace

TEST(HTTPDaemonTest, FourRedirectsAreFollowedAFifthIsReturned) {
  REQUIRE_PROGRAM("nginx", "nginx-light");
  TTempDir Dir;
  TTestHttpServer Final;
  int Port = FreeLoopbackPort();
  std::string Server = "  server {\n    listen 127.0.0.1:" + std::to_string(Port) + ";\n" +
                       RedirectChain("four", 4, Port, Final.URL("/final")) +
                       RedirectChain("five", 5, Port, Final.URL("/final")) + "  }\n";
  TTestNginx Nginx;
  ASSERT_TRUE(Nginx.Start(Dir.Path(), Port, Server)) << Nginx.Log();
  const std::string Base = "http://127.0.0.1:" + std::to_string(Port);

  for (const TBackend& Backend : Backends) {
    SCOPED_TRACE(Backend.Name);
    IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
    Request->CustomHeaders().Add("method=job_process");
    IfxHttpResponsePtr Response;
    size_t Before = Final.Requests().size();
    // Four redirects: the fifth request reaches the final server, with the same
    // method, body, cookies and headers as the first.
    EXPECT_TRUE(Request->Post(Base + "/four/1", "task=1", Response, "sid=5"));
    ASSERT_EQ(Final.Requests().size(), Before + 1);
    TTestRequest Seen = Final.LastRequest();
    EXPECT_EQ(Seen.Method, "POST");
    EXPECT_EQ(Seen.Body, "task=1");
    EXPECT_EQ(Seen.Header("Cookie"), "sid=5");
    EXPECT_EQ(Seen.Header("method"), "job_process");
    EXPECT_EQ(Seen.Header("Content-Type"), fxContentTypeForm);

    // Five redirects: the fifth response is still a redirect and comes back as it is.
    EXPECT_FALSE(Request->Post(Base + "/five/1", "task=1", Response, ""));
    EXPECT_EQ(Response->StatusCode(), 302);
    EXPECT_EQ(Response->Headers().Values("Location"), Final.URL("/final"));
    EXPECT_EQ(Final.Requests().size(), Before + 1);

    std::string Text;
    EXPECT_TRUE(Request->Get(Base + "/four/2", Text));
    EXPECT_EQ(Final.LastRequest().Method, "GET");
  }
}

TEST(HTTPDaemonTest, ProxyWithAndWithoutBasicAuthentication) {
  REQUIRE_PROGRAM("tinyproxy", "tinyproxy");
  TTempDir OpenDir, AuthDir;
  TTestTinyproxy OpenProxy, AuthProxy;
  ASSERT_TRUE(OpenProxy.Start(OpenDir.Path())) << OpenProxy.Log();
  ASSERT_TRUE(AuthProxy.Start(AuthDir.Path(), "updater", "s3cret")) << AuthProxy.Log();
  TTestHttpServer Server;

  struct Case {
    const TTestTinyproxy& Proxy;
    bool AutoAuth;
    std::string User, Password;
    int Status;  // tinyproxy refuses missing credentials with 407, wrong ones with 401
  };
  const Case Cases[] = {
      {OpenProxy, false, "", "", 200},
      {OpenProxy, true, "", "", 200},
      {AuthProxy, false, "updater", "s3cret", 200},
      {AuthProxy, false, "updater", "wrong", 401},
      {AuthProxy, false, "", "", 407},
      // Automatic authentication uses the user's own logon, never the configured pair.
      {AuthProxy, true, "updater", "s3cret", 407},
  };
  for (const TBackend& Backend : Backends) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Backend.Name) + " proxy " + std::to_string(C.Proxy.Port()) + " auto " +
                   std::to_string(C.AutoAuth) + " " + C.User + ":" + C.Password);
      IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
      Request->SetProxyServer("127.0.0.1");
      Request->SetProxyPort(std::to_string(C.Proxy.Port()));
      Request->SetProxyAutoAuth(C.AutoAuth);
      Request->SetProxyUserName(C.User);
      Request->SetProxyPassword(C.Password);
      size_t Before = Server.Requests().size();
      // A GET: tinyproxy answers a refused POST by closing the connection before the
      // body is read, so that its 407 is lost in the reset.
      IfxHttpResponsePtr Response;
      int Status = 0;
      try {
        Request->Get(Server.URL("/via"), "", Response);
        Status = Response->StatusCode();
      } catch (const EfxHttpProtocolError& E) {
        Status = E.ErrorCode();
      }
      EXPECT_EQ(Status, C.Status);
      bool Passes = C.Status == 200;
      EXPECT_EQ(Server.Requests().size(), Before + (Passes ? 1 : 0));
      if (!Passes) continue;
      EXPECT_NE(Server.LastRequest().Header("Via").find("tinyproxy"), std::string::npos);
      EXPECT_TRUE(Request->Post(Server.URL("/via"), "a=1", Response, ""));
      EXPECT_EQ(Server.LastRequest().Body, "a=1");
    }
  }
}

TEST(HTTPDaemonTest, SystemProxyFromTheEnvironment) {
  REQUIRE_PROGRAM("tinyproxy", "tinyproxy");
  TTempDir Dir;
  TEnvGuard ConfigHome("XDG_CONFIG_HOME", Dir.Path());
  TTestTinyproxy Proxy;
  ASSERT_TRUE(Proxy.Start(Dir.Path())) << Proxy.Log();
  TEnvGuard HttpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(Proxy.Port()) + "/");
  TTestHttpServer Server;
  for (const TBackend& Backend : Backends) {
    IfxHttpRequestPtr Request = CreateHttpRequest(Backend.Create());
    ASSERT_TRUE(Request->UseSystemProxy());
    std::string Text;
    EXPECT_TRUE(Request->Get(Server.URL(), Text)) << Backend.Name;
    EXPECT_NE(Server.LastRequest().Header("Via").find("tinyproxy"), std::string::npos) << Backend.Name;
  }
}

TEST(HTTPDaemonTest, CertificatesAreVerifiedAgainstTheConfiguredBundle) {
  REQUIRE_PROGRAM("nginx", "nginx-light");
  REQUIRE_PROGRAM("openssl", "openssl");
  TTempDir Dir;
  std::string Output;
  ASSERT_EQ(RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                       "-addext subjectAltName=IP:127.0.0.1 -keyout '" + Dir / "key.pem" + "' -out '" +
                           Dir / "cert.pem" + "' 2>&1",
                       &Output),
            0)
      << Output;
  int Port = FreeLoopbackPort();
  TTestNginx Nginx;
  ASSERT_TRUE(Nginx.Start(Dir.Path(), Port,
                          "  server {\n    listen 127.0.0.1:" + std::to_string(Port) + " ssl;\n" +
                              "    ssl_certificate " + Dir / "cert.pem" + ";\n    ssl_certificate_key " +
                              Dir / "key.pem" + ";\n    location / { return 200 \"secure\"; }\n  }\n"))
      << Nginx.Log();
  const std::string URL = "https://127.0.0.1:" + std::to_string(Port) + "/";
  for (const TBackend& Backend : Backends) {
    SCOPED_TRACE(Backend.Name);
    {
      TEnvGuard Bundle("CURL_CA_BUNDLE", "");
      std::string Text;
      EXPECT_THROW(CreateHttpRequest(Backend.Create())->Get(URL, Text), Exception);
    }
    TEnvGuard Bundle("CURL_CA_BUNDLE", Dir / "cert.pem");
    std::string Text;
    EXPECT_TRUE(CreateHttpRequest(Backend.Create())->Get(URL, Text));
    EXPECT_EQ(Text, "secure");
  }
}
