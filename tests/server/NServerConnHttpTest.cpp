// The HTTP transport against a real HTTP server on 127.0.0.1: the request protocol as
// the server sees it (form and raw requests, packed bodies, the session id), packed
// answers, the failures, overlapping requests from two threads, the settings, and the
// session over the transport.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "common/ClientNames.h"
#include "common/CompressionUtils.h"
#include "jobs/NError.h"
#include "server/NServerConnHttp.h"
#include "server/NServerMain.h"
#include "settings/ClientIniParams.h"
#include "settings/IniFiles.h"

namespace {

const char* const HttpLibs[] = {"INDY", "WINHTTP"};

TMemIniFile HttpIni(const std::string& AHttpSection) {
  TMemIniFile Ini;
  Ini.SetText("[HTTP]\n" + AHttpSection);
  return Ini;
}

std::shared_ptr<TfxHTTPConnection> Connect(const std::string& AURL,
                                           const std::string& AHttpLib = "") {
  // This ini object ends with the function while the connection lives on, so the connection has to
  // take all its settings in the constructor. An empty HttpLib gives the default back-end.
  TMemIniFile Ini = HttpIni("URL=" + AURL + "\nHttpLib=" + AHttpLib + "\n");
  return std::make_shared<TfxHTTPConnection>(&Ini);
}

// Clearing bit 0x20 turns a small letter into its capital, so "f" and "F" both give 15. The
// argument must be a hex digit; nothing is checked.
int HexDigit(char C) { return C <= '9' ? C - '0' : (C & ~0x20) - 'A' + 10; }

std::string PercentDecode(const std::string& AText) {
  std::string Result;
  for (size_t I = 0; I < AText.size(); ++I) {
    // A "%" counts as an escape only when two more characters follow; otherwise it is copied.
    // "%5F" gives 5 * 16 + 15 = 95, the underscore. A "+" stays a plus sign.
    if (AText[I] == '%' && I + 2 < AText.size()) {
      Result += static_cast<char>(HexDigit(AText[I + 1]) * 16 + HexDigit(AText[I + 2]));
      I += 2;
    } else {
      Result += AText[I];
    }
  }
  return Result;
}

// The name=value pairs of a form body, in order, values decoded.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& ABody) {
  std::vector<std::pair<std::string, std::string>> Fields;
  size_t Start = 0;
  // The comparison includes the end of the text, so even an empty body gives one field with an
  // empty name. Callers can therefore read the first field of any body.
  while (Start <= ABody.size()) {
    size_t End = ABody.find('&', Start);
    if (End == std::string::npos) End = ABody.size();
    std::string Pair = ABody.substr(Start, End - Start);
    size_t Eq = Pair.find('=');
    // The name is taken as it stands, since names go out without encoding. A pair without "=" gets
    // an empty value.
    Fields.emplace_back(Pair.substr(0, Eq),
                        Eq == std::string::npos ? "" : PercentDecode(Pair.substr(Eq + 1)));
    // After the last pair Start becomes one more than the size, which ends the loop.
    Start = End + 1;
  }
  return Fields;
}

// The content of the gzip member that follows the first AOffset bytes, inflated by
// zlib itself.
std::string Gunzip(const std::string& AData, size_t AOffset) {
  z_stream Stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  EXPECT_EQ(inflateInit2(&Stream, 16 + MAX_WBITS), Z_OK);
  // The cast only satisfies the type of next_in; inflate does not write to its input.
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data() + AOffset));
  Stream.avail_in = static_cast<uInt>(AData.size() - AOffset);
  std::string Result;
  char Buffer[16384];
  int Code = Z_OK;
  // The loop ends at the end of the stream or at an error. For data cut short, inflate finally
  // reports that it cannot go on, which also ends the loop and then fails the check for
  // Z_STREAM_END.
  while (Code == Z_OK) {
    Stream.next_out = reinterpret_cast<Bytef*>(Buffer);
    Stream.avail_out = sizeof(Buffer);
    Code = inflate(&Stream, Z_NO_FLUSH);
    // Only the part of the buffer that this round filled is appended.
    Result.append(Buffer, sizeof(Buffer) - Stream.avail_out);
  }
  inflateEnd(&Stream);
  EXPECT_EQ(Code, Z_STREAM_END);
  return Result;
}

// The text is taken by value because CompressBytes changes its argument in place, so the caller's
// text stays as it was.
std::string Packed(std::string AText) {
  CompressBytes(AText, GzipMarker);
  return AText;
}

// Every request is answered with the packed answer text.
TTestHandler PackedAnswer(const std::string& AAnswer) {
  // The answer is packed once, when the handler is made, and the same bytes then serve each
  // request.
  return [Body = Packed(AAnswer)](const TTestRequest&) { return Reply(Body); };
}

// Repeats whole units, so it also works for letters of several bytes, which the fill constructor
// of std::string cannot repeat.
std::string Repeat(const std::string& AUnit, size_t ACount) {
  std::string Result;
  for (size_t I = 0; I < ACount; ++I) Result += AUnit;
  return Result;
}

}  // namespace

// Every operation as a form request: the fields in order, the content type, no
// "method" or "sessionid" header, and a packed answer given back unpacked.
TEST(HttpTransport, FormRequestOfEachOperationAndPackedAnswers) {
  // One answer serves all the operations: StartJob reads job_id from it, CancelJob reads ok, and
  // the others hand back the whole text.
  const std::string Answer = "<r job_id=\"77\" ok=\"1\">ответ</r>";
  TTestHttpServer Server(PackedAnswer(Answer));
  struct Case {
    const char* Method;
    const char* ParamName;
    std::string ParamValue;
    std::function<std::string(TfxHTTPConnection&)> Call;
    std::string Expected;  // what the operation gives
  };
  // The "&" and "=" inside the task would split it into more fields if they went out unencoded,
  // and the Cyrillic letters show that bytes above ASCII survive.
  const std::string Task = "<task name=\"Запрос\" a='1&2'/>";
  // The results have different types, so each lambda turns its own into text: the job number
  // becomes "77" and the result true of CancelJob becomes "1".
  const Case Cases[] = {
      {"job_process", "task", Task,
       [&](TfxHTTPConnection& C) {
         std::string R;
         C.ProcessJob(Task, false, R);
         return R;
       },
       Answer},
      {"job_start", "task", Task,
       [&](TfxHTTPConnection& C) { return std::to_string(C.StartJob(Task)); }, "77"},
      {"job_cancel", "job_id", "15",
       [](TfxHTTPConnection& C) { return std::to_string(C.CancelJob(15)); }, "1"},
      {"job_get_status", "job_id", "16",
       [](TfxHTTPConnection& C) {
         Variant V;
         C.GetJobStatus(16, V);
         return V.AsString();
       },
       Answer},
      {"job_fetch", "job_id", "17",
       [](TfxHTTPConnection& C) {
         std::string R;
         C.FetchJob(17, R);
         return R;
       },
       Answer},
      {"get_metadata", "provider_name", "Клиенты & Co",
       [](TfxHTTPConnection& C) {
         Variant V;
         C.GetMetadata("Клиенты & Co", V);
         return V.AsString();
       },
       Answer},
  };
  for (const char* Lib : HttpLibs) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Lib) + " " + C.Method);
      // A new connection for each case, so no header or session ID is left over from the case
      // before.
      auto Connection = Connect(Server.URL("/srv"), Lib);
      Connection->SetSessionID(1234);
      EXPECT_EQ(C.Call(*Connection), C.Expected);
      TTestRequest Request = Server.LastRequest();
      EXPECT_EQ(Request.Method, "POST");
      EXPECT_EQ(Request.Target, "/srv");
      EXPECT_EQ(Request.Header("Content-Type"), fxContentTypeForm);
      EXPECT_FALSE(Request.HasHeader("method"));
      EXPECT_FALSE(Request.HasHeader("sessionid"));
      const std::vector<std::pair<std::string, std::string>> Expected = {
          {"method", C.Method}, {"sessionid", "1234"}, {C.ParamName, C.ParamValue}};
      // Comparing the whole list also checks the order of the fields and that there are no others.
      EXPECT_EQ(FormFields(Request.Body), Expected);
    }
  }
}

TEST(HttpTransport, FormBodyIsEncodedExactly) {
  TTestHttpServer Server(PackedAnswer("<r job_id=\"5\"/>"));
  auto Connection = Connect(Server.URL());
  Connection->SetSessionID(1234);
  Connection->StartJob("<job a=\"x\"/>");
  // The body is compared without decoding, because FormFields would hide a difference in the
  // encoding. The values are encoded throughout, so even the underscore of "job_start" becomes
  // %5F.
  EXPECT_EQ(Server.LastRequest().Body,
            "method=job%5Fstart&sessionid=1234&task=%3Cjob%20a%3D%22x%22%2F%3E");
}

// With compression on, the job goes as a raw body with the two headers; it is packed
// only when its UTF-8 bytes are more than 8192.
TEST(HttpTransport, RawJobBodyPackedOnlyAboveTheThreshold) {
  TTestHttpServer Server(PackedAnswer("<result/>"));
  struct Case {
    std::string Task;
    bool Packed;
  };
  // The limit counts bytes, not letters: "ж" takes two bytes, so 4096 of them make exactly 8192
  // and stay unpacked, and one more byte tips it.
  const Case Cases[] = {
      {Repeat("a", 8192), false},
      {Repeat("a", 8193), true},
      {Repeat("ж", 4096), false},       // 4096 letters, 8192 bytes
      {Repeat("ж", 4096) + "a", true},  // 8193 bytes
      {"<small/>", false},
  };
  for (const char* Lib : HttpLibs) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(Lib) + " " + std::to_string(C.Task.size()));
      auto Connection = Connect(Server.URL(), Lib);
      Connection->SetSessionID(1234);
      std::string Result;
      // The second argument asks for compression and so selects the raw request, even for a task
      // that is too small to be packed.
      Connection->ProcessJob(C.Task, true, Result);
      EXPECT_EQ(Result, "<result/>");
      TTestRequest Request = Server.LastRequest();
      EXPECT_EQ(Request.Header("method"), "job_process");
      EXPECT_EQ(Request.Header("sessionid"), "1234");
      EXPECT_EQ(Request.Header("Content-Type"), fxContentTypeBytes);
      if (C.Packed) {
        ASSERT_TRUE(Request.Body.starts_with("gzipv2"));
        // The marker "gzipv2" takes the first six bytes; the gzip data starts right after it.
        EXPECT_EQ(Gunzip(Request.Body, 6), C.Task);
      } else {
        EXPECT_EQ(Request.Body, C.Task);
      }
    }
  }
}

TEST(HttpTransport, SessionIdOfEachRequest) {
  TTestHttpServer Server(PackedAnswer("<r/>"));
  auto Connection = Connect(Server.URL());
  struct Case {
    std::function<void()> Step;
    std::string Expected;
  };
  // The steps build on each other over one connection, so their order matters: Disconnect has to
  // bring back the 0 after a login. 9000000001 does not fit in 32 bits and must still arrive
  // whole, unlike in the CORBA transport, which passes the low 32 bits.
  const Case Cases[] = {
      {[] {}, "0"},  // before login
      {[&] { Connection->SetSessionID(9000000001LL); }, "9000000001"},
      {[&] { Connection->Disconnect(); }, "0"},
      {[&] { Connection->SetSessionID(-7); }, "-7"},
  };
  for (const Case& C : Cases) {
    C.Step();
    std::string Result;
    Connection->ProcessJob("<a/>", false, Result);
    // The session ID is the second field of a form body, after "method".
    EXPECT_EQ(FormFields(Server.LastRequest().Body)[1].second, C.Expected);
    // The same ID must travel as a header when the request is raw.
    Connection->ProcessJob("<a/>", true, Result);
    EXPECT_EQ(Server.LastRequest().Header("sessionid"), C.Expected);
  }
}

TEST(HttpTransport, ClosedPortIsNoConnectionWithCodeEAbort) {
  // The port was picked as free, so the connection attempt finds no listener.
  const std::string URL = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  const std::string Expected = std::string("Нет соединения с сервером приложений.") + "\r\r";
  for (const char* Lib : HttpLibs) {
    SCOPED_TRACE(Lib);
    auto Connection = Connect(URL, Lib);
    // One raw and one form request, because both ways of sending have to turn the failure into the
    // same error.
    const std::function<void()> Calls[] = {
        [&] {
          std::string R;
          Connection->ProcessJob("<a/>", true, R);
        },
        [&] {
          Variant V;
          Connection->GetJobStatus(1, V);
        },
    };
    for (const auto& Call : Calls) {
      try {
        Call();
        ADD_FAILURE() << "no error";
      } catch (const ENError& E) {
        EXPECT_EQ(E.Code(), E_ABORT);
        EXPECT_TRUE(E.IsServerConnectionInvalid());
        EXPECT_TRUE(E.Message().starts_with(Expected)) << E.Message();
        EXPECT_GT(E.Message().size(), Expected.size());  // the caught message follows
      }
    }
  }
}

// A server that does not answer in time is no connection: code E_ABORT, so that the
// question whether to reconnect comes; the text says what did not come in time.
TEST(HttpTransport, TimeOutIsNoConnectionWithCodeEAbort) {
  // The answer comes after 4 seconds while the client below waits 1 second, so the receive limit
  // always runs out first.
  TTestHttpServer Silent([](const TTestRequest&) {
    TTestReply Late = Reply("late");
    Late.DelayMs = 4000;
    return Late;
  });
  for (const char* Lib : HttpLibs) {
    SCOPED_TRACE(Lib);
    TMemIniFile Ini = HttpIni("URL=" + Silent.URL() + "\nHttpLib=" + Lib + "\nReceiveTimeout=1\n");
    TfxHTTPConnection Connection(&Ini);
    try {
      std::string R;
      Connection.ProcessJob("<a/>", true, R);
      ADD_FAILURE() << "no error";
    } catch (const ENError& E) {
      EXPECT_EQ(E.Code(), E_ABORT);
      // The message names the limit in seconds and the address, so a changed ReceiveTimeout would
      // show up in this text.
      const std::string Expected =
          "Нет соединения с сервером приложений.\r\rСервер не отвечает 1 с: " + Silent.URL();
      EXPECT_TRUE(E.Message().starts_with(Expected)) << E.Message();
    }
  }
}

// What the transport refuses says what it was: an answer or an unpacked payload past
// its limit, and a redirect loop, which names the addresses.
TEST(HttpTransport, RefusedAnswersSayWhatFailed) {
  // 2 MiB of one letter shrink to a small packed body. The answer thus passes the limit of 1 MiB
  // on what is received, and only the limit on the unpacked size can stop it.
  std::string Packed = std::string(2 << 20, 'a') + ">";
  CompressBytes(Packed, GzipMarker);
  // The handler refers to Packed, which is declared before the server and so outlives it.
  TTestHttpServer Server([&](const TTestRequest& ARequest) {
    if (ARequest.Target == "/loop")
      return Reply(302, "Found", "", {{"Location", "http://" + ARequest.Header("Host") + "/loop"}});
    // One byte more than the 1 MiB that the settings below allow.
    if (ARequest.Target == "/large") return Reply(std::string((1 << 20) + 1, 'a'));
    return Reply(Packed);
  });
  struct Case {
    std::string Path;
    std::string Error;
  };
  const Case Cases[] = {
      {"/loop", "ENError: Перенаправление по кругу: больше 4 перенаправлений с адреса " +
                    Server.URL("/loop") + ", последнее — на " + Server.URL("/loop")},
      {"/large", "EfxHttpResponseTooLarge: Ответ сервера больше 1 МБ, приём прерван: " +
                     Server.URL("/large")},
      {"/packed", "ENError: Распакованный ответ сервера больше 1 МБ, распаковка прервана: " +
                      Server.URL("/packed")},
  };
  for (const char* Lib : HttpLibs) {
    for (const Case& C : Cases) {
      TMemIniFile Ini = HttpIni("URL=" + Server.URL(C.Path) + "\nHttpLib=" + Lib +
                                "\nMaxResponseSizeMB=1\nMaxUnpackedSizeMB=1\n");
      TfxHTTPConnection Connection(&Ini);
      // The server keeps the requests of both back-ends, so the test counts the difference instead
      // of the total.
      size_t Before = Server.Requests().size();
      EXPECT_EQ(ErrorOf([&] {
                  std::string R;
                  Connection.ProcessJob("<a/>", false, R);
                }),
                C.Error)
          << Lib;
      if (C.Path == "/loop") {
        // The first request and the four redirects that are followed make five; the next redirect
        // is refused without another request.
        EXPECT_EQ(Server.Requests().size() - Before, 5u) << Lib;
      }
    }
  }
}

// The limits of every request from section "HTTP": whole seconds and mebibytes above
// 0; anything else gives the default.
TEST(HttpTransport, LimitsComeFromTheHttpSection) {
  constexpr uint64_t MiB = 1 << 20;
  struct Case {
    std::string Section;
    long Connect, Receive;
    uint64_t Response, Unpacked;
  };
  // Names match in any case, and spaces around "=" do not count. The default is no upper bound, as
  // the 100 MiB show. Zero, a negative number, a text that is no number and an empty value all
  // fall back to the default.
  const Case Cases[] = {
      {"", 15, 60, 32 * MiB, 32 * MiB},
      {"ConnectTimeout=3\nReceiveTimeout=7\nMaxResponseSizeMB=5\nMaxUnpackedSizeMB=6\n", 3, 7,
       5 * MiB, 6 * MiB},
      {"connecttimeout = 4\nMAXUNPACKEDSIZEMB=100\n", 4, 60, 32 * MiB, 100 * MiB},
      {"ConnectTimeout=0\nReceiveTimeout=-1\nMaxResponseSizeMB=abc\nMaxUnpackedSizeMB=\n", 15, 60,
       32 * MiB, 32 * MiB},
  };
  for (const Case& C : Cases) {
    // No request is sent, so the address does not matter; the limits are ready as soon as the
    // connection is constructed.
    TMemIniFile Ini = HttpIni("URL=http://127.0.0.1:1/\n" + C.Section);
    TfxHTTPConnection Connection(&Ini);
    EXPECT_EQ(Connection.Limits().ConnectTimeout, C.Connect) << C.Section;
    EXPECT_EQ(Connection.Limits().ReceiveTimeout, C.Receive) << C.Section;
    EXPECT_EQ(Connection.Limits().MaxResponseSize, C.Response) << C.Section;
    EXPECT_EQ(Connection.MaxUnpackedSize(), C.Unpacked) << C.Section;
  }
}

// An error status is no lost connection: the status text (or the back-end's own
// error) comes through unchanged.
TEST(HttpTransport, ErrorStatusFailsWithTheStatusText) {
  TTestHttpServer Server(
      [](const TTestRequest&) { return Reply(500, "Internal Server Error", "boom"); });
  struct Case {
    const char* Lib;
    std::string Expected;
  };
  // INDY raises its own error with the whole status line. WINHTTP returns the response, and the
  // transport makes an error from its status text. Neither is reported as a lost connection.
  const Case Cases[] = {
      {"INDY", "EfxHttpProtocolError: HTTP/1.1 500 Internal Server Error"},
      {"WINHTTP", "Exception: Internal Server Error"},
  };
  for (const Case& C : Cases) {
    auto Connection = Connect(Server.URL(), C.Lib);
    EXPECT_EQ(ErrorOf([&] {
                std::string R;
                Connection->ProcessJob("<a/>", false, R);
              }),
              C.Expected)
        << C.Lib;
  }
}

TEST(HttpTransport, AnswersWithoutTheirMarkerFail) {
  // This answer is well-formed but lacks both job_id and ok, so StartJob and CancelJob must raise
  // an error instead of taking a missing value for 0 or false.
  TTestHttpServer Server([](const TTestRequest&) { return Reply("<r/>"); });
  auto Connection = Connect(Server.URL());
  const std::function<void()> Calls[] = {[&] { Connection->StartJob("<a/>"); },
                                         [&] { Connection->CancelJob(3); }};
  for (const auto& Call : Calls)
    EXPECT_NE(ErrorOf(Call).find("XML format error!"), std::string::npos);
  // Here ok is present and 0: the server's refusal is an ordinary result, false, and no error.
  TTestHttpServer Refusing([](const TTestRequest&) { return Reply("<r ok=\"0\"/>"); });
  EXPECT_FALSE(Connect(Refusing.URL())->CancelJob(3));
}

// Raw requests (with their two headers) and form requests (with none) from two
// threads at once.
TEST(HttpTransport, OverlappingRequestsKeepTheirHeadersApart) {
  // The answer depends on the header, so each thread can tell from its own result whether its
  // request gained or lost a header through the other one.
  TTestHttpServer Server([](const TTestRequest& ARequest) {
    return Reply(ARequest.HasHeader("method") ? "raw" : "form");
  });
  for (const char* Lib : HttpLibs) {
    SCOPED_TRACE(Lib);
    auto Connection = Connect(Server.URL(), Lib);
    Connection->SetSessionID(42);
    const int Rounds = 300;
    // Both threads count into this variable, so it has to be atomic.
    std::atomic<int> Wrong{0};
    std::thread Raw([&] {
      for (int I = 0; I < Rounds; ++I) {
        std::string R;
        Connection->ProcessJob("<raw/>", true, R);
        if (R != "raw") ++Wrong;
      }
    });
    std::thread Form([&] {
      for (int I = 0; I < Rounds; ++I) {
        Variant V;
        Connection->GetJobStatus(I, V);
        if (V.AsString() != "form") ++Wrong;
      }
    });
    // Both threads must have ended before the counter and the server's list are read, and before
    // the variables they refer to go out of scope.
    Raw.join();
    Form.join();
    EXPECT_EQ(Wrong.load(), 0);
    // A second look from the server's side: it also checks "sessionid" and the job name, which the
    // answers do not reveal. The list still holds the requests of the earlier back-end, to which
    // the same rule applies.
    int Mixed = 0;  // requests whose headers do not fit their kind
    for (const TTestRequest& Request : Server.Requests()) {
      bool IsRaw = Request.Body == "<raw/>";
      bool Fits =
          IsRaw ? Request.Header("method") == "job_process" && Request.Header("sessionid") == "42"
                : !Request.HasHeader("method") && !Request.HasHeader("sessionid");
      if (!Fits) ++Mixed;
    }
    EXPECT_EQ(Mixed, 0);
  }
}

// Which back-end "HttpLib" selects, seen at the server: only the WinHTTP back-end asks
// for the identity encoding.
TEST(HttpTransport, HttpLibSelectsTheBackend) {
  TTestHttpServer Server;
  struct Case {
    const char* HttpLib;
    bool WinHttp;
  };
  // The name matches in any case; an empty or unknown name gives INDY and no error.
  const Case Cases[] = {
      {"WINHTTP", true}, {"winhttp", true}, {"", false}, {"INDY", false}, {"other", false}};
  for (const Case& C : Cases) {
    std::string R;
    Connect(Server.URL(), C.HttpLib)->FetchJob(1, R);
    EXPECT_EQ(Server.LastRequest().Header("Accept-Encoding") == "identity", C.WinHttp) << C.HttpLib;
  }
}

TEST(HttpTransport, ProxySettings) {
  TRegistrySpace Registry;  // an empty registry
  // The system's proxy for this test. It may be used only when ProxyEnable asks for it without
  // naming a server.
  TEnvGuard HttpProxy("http_proxy", "http://sys.proxy:3128");
  TEnvGuard HttpsProxy("https_proxy", "");
  struct Case {
    std::string Settings;
    std::string Server, Port;
    bool AutoAuth;
    std::string User, Password;
  };
  const std::string Creds = "ProxyUser=u\nProxyPassword=p\n";
  // A named server is enough to turn the proxy on, unless ProxyEnable says FALSE. Without any
  // setting the proxy of the environment is ignored. For authentication, a missing value or "Auto"
  // means automatic, "manual" or "TRUE" takes the name and password, and another word such as
  // "NTLM" gives neither. The words match in any case.
  const Case Cases[] = {
      {"ProxyServer=px\nProxyPort=8080\n", "px", "8080", true, "", ""},
      {"ProxyEnable=FALSE\nProxyServer=px\nProxyPort=8080\n", "", "", false, "", ""},
      {"ProxyEnable=true\n", "sys.proxy", "3128", true, "", ""},
      {"", "", "", false, "", ""},
      {"ProxyServer=px\nProxyAuthentication=manual\n" + Creds, "px", "", false, "u", "p"},
      {"ProxyServer=px\nProxyAuthentication=TRUE\n" + Creds, "px", "", false, "u", "p"},
      {"ProxyServer=px\nProxyAuthentication=Auto\n" + Creds, "px", "", true, "", ""},
      {"ProxyServer=px\nProxyAuthentication=NTLM\n" + Creds, "px", "", false, "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Settings);
    TMemIniFile Ini = HttpIni(C.Settings);
    TfxHTTPConnection Connection(&Ini);
    // The settings are read back from the request object; nothing is sent.
    const IfxHttpRequest& Request = *Connection.HTTP();
    EXPECT_EQ(Request.ProxyServer(), C.Server);
    EXPECT_EQ(Request.ProxyPort(), C.Port);
    EXPECT_EQ(Request.ProxyAutoAuth(), C.AutoAuth);
    EXPECT_EQ(Request.ProxyUserName(), C.User);
    EXPECT_EQ(Request.ProxyPassword(), C.Password);
  }
}

// The test server stands in for a proxy that asks for basic authentication; the
// server URL is a closed port of 127.0.0.1 that only the proxy "reaches".
TEST(HttpTransport, RequestsGoThroughTheConfiguredProxy) {
  // The first request without credentials gets status 407 with the Basic scheme, which asks the
  // client to repeat it with the name and password.
  TTestHttpServer Proxy([](const TTestRequest& ARequest) {
    if (!ARequest.HasHeader("Proxy-Authorization"))
      return Reply(407, "Proxy Authentication Required", "",
                   {{"Proxy-Authenticate", "Basic realm=\"p\""}});
    return Reply("via proxy");
  });
  // A server that only the proxy could reach (WinHTTP under Wine also takes a proxy
  // of the server's own host name for none).
  const std::string Target = "http://appserver.example.invalid:8090/srv";
  for (const char* Lib : HttpLibs) {
    SCOPED_TRACE(Lib);
    TMemIniFile Ini =
        HttpIni("HttpLib=" + std::string(Lib) + "\nURL=" + Target +
                "\nProxyServer=127.0.0.1\nProxyPort=" + std::to_string(Proxy.Port()) +
                "\nProxyAuthentication=MANUAL\nProxyUser=user\nProxyPassword=secret\n");
    TfxHTTPConnection Connection(&Ini);
    std::string R;
    Connection.FetchJob(1, R);
    EXPECT_EQ(R, "via proxy");
    // A proxy receives the full address as the request target, where a server would see just the
    // path.
    EXPECT_EQ(Proxy.LastRequest().Target, Target);
    EXPECT_EQ(Proxy.LastRequest().Header("Proxy-Authorization"),
              "Basic dXNlcjpzZWNyZXQ=");  // user:secret
  }
}

TEST(HttpTransport, SettingsWithoutAnIniObjectComeFromTheConnectionSettings) {
  TTestHttpServer Server;
  TTempDir Dir;
  std::string SavedPath = ConnectionIniPath;
  // The path and the back-end both differ from the defaults, and both can be seen in the request
  // that arrives at the server.
  WriteFile(Dir / "Nerim2Clnt.ini", "[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=" +
                                        Server.URL("/from-settings") + "\r\nHttpLib=winhttp\r\n");
  ConnectionIniPath = Dir / "Nerim2Clnt.ini";
  ResetConnectionSettings();
  TfxHTTPConnection Connection(nullptr);
  std::string R;
  Connection.FetchJob(1, R);
  EXPECT_EQ(Server.LastRequest().Target, "/from-settings");
  EXPECT_EQ(Server.LastRequest().Header("Accept-Encoding"), "identity");
  // The path is a global that later tests read as well, so it is put back, followed by a second
  // reset that drops the settings read from the temporary file.
  ConnectionIniPath = SavedPath;
  ResetConnectionSettings();
}

// The session over the registered transport, built from a settings file.
TEST(HttpTransport, SessionOverTheTransport) {
  // The session picks its transport by the ServerMode of the settings, so the HTTP transport has
  // to be registered before Init.
  RegisterHttpTransport();
  const std::string Status =
      "<r><status global_work_amount=\"10\" global_completion_status=\"3\" "
      "global_task_name=\"шаг\" "
      "local_work_amount=\"0\" local_completion_status=\"0\" local_task_name=\"\"/></r>";
  // For a raw request the body is no form, but FormFields still gives at least one field, so the
  // comparison works and leads to the "<done/>" answer.
  TTestHttpServer Server([&](const TTestRequest& ARequest) {
    return Reply(
        Packed(FormFields(ARequest.Body)[0].second == "job_get_status" ? Status : "<done/>"));
  });
  struct Case {
    std::string Compression;
    bool Raw;
  };
  // An empty ClientCompression means that compression is on, so the job goes out raw; "False"
  // makes it a form request.
  const Case Cases[] = {{"", true}, {"False", false}};
  // Each item takes 29 bytes, as its seven Cyrillic letters count double. 500 of them make 14500
  // bytes, above the 8192 from which a raw body is packed.
  const std::string Task = Repeat("<item name=\"элемент\"/>", 500);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Compression);
    TTempDir Dir;
    WriteFile(Dir / "Nerim2Clnt.ini",
              "[SERVER]\r\nServerMode=http\r\nClientCompression=" + C.Compression +
                  "\r\n[HTTP]\r\nURL=" + Server.URL() + "\r\n");
    // Declared before the session, which receives a pointer to it, so it is destroyed after the
    // session.
    TMemIniFile Ini(Dir / "Nerim2Clnt.ini");
    TNServer Session;
    Session.Init(&Ini);
    // The file says "http" in small letters; the mode is found all the same and reported in its
    // own spelling.
    EXPECT_EQ(Session.ConnectionMode(), "HTTP");
    std::string Data;
    Session.ProcessJob(Task, Data);
    EXPECT_EQ(Data, "<done/>");
    TTestRequest Request = Server.LastRequest();
    EXPECT_EQ(Request.HasHeader("method"), C.Raw);
    // The raw body has the six-byte marker before its gzip data. In the form body the task is the
    // third field, after the method and the session ID.
    if (C.Raw)
      EXPECT_EQ(Gunzip(Request.Body, 6), Task);
    else
      EXPECT_EQ(FormFields(Request.Body)[2].second, Task);
    TNServerJobStatus JobStatus;
    // The server now answers with the status text, whose attributes the session has to take apart
    // into the fields of the structure.
    Session.GetJobStatus(8, JobStatus);
    EXPECT_EQ(JobStatus.globalWorkAmount, 10);
    EXPECT_EQ(JobStatus.globalCompletionStatus, 3);
    EXPECT_EQ(JobStatus.globalTaskName, "шаг");
  }
  // The registration outlives this test, so the factory is taken out again.
  SetServerConnectionFactory(HttpServerMode, nullptr);
}
