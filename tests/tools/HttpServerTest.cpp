// The peer server's HTTP/1.1 front driven byte for byte over raw loopback sockets:
// keep-alive by version and Connection header, pipelined and split requests,
// 100-continue, refused requests, handler failures, exact answer lengths, hostile
// deliveries, and a Stop that ends Serve while clients still hold connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HttpServer.h"

namespace {

using namespace std::chrono_literals;

// One client connection; every read gives up after three seconds (well before the
// server's idle limit) so that a missing answer fails the test instead of hanging it.
class TRawConnection {
 public:
  explicit TRawConnection(int APort) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    if (FSocket < 0) throw std::runtime_error("socket failed");
    timeval Wait{3, 0};
    setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(static_cast<uint16_t>(APort));
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0)
      throw std::runtime_error("connect failed");
  }
  ~TRawConnection() { close(FSocket); }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  bool Send(const std::string& AData) {
    for (size_t Sent = 0; Sent < AData.size();) {
      ssize_t Count = send(FSocket, AData.data() + Sent, AData.size() - Sent, MSG_NOSIGNAL);
      if (Count <= 0) return false;
      Sent += static_cast<size_t>(Count);
    }
    return true;
  }
  void EndWriting() { shutdown(FSocket, SHUT_WR); }

  // Reads the next answer exactly as its head and Content-Length frame it; false
  // when the connection ended or nothing came.
  struct TAnswer {
    std::string StatusLine, Connection, ContentType, Body;
  };
  bool ReadAnswer(TAnswer& AAnswer) {
    size_t HeadEnd;
    while ((HeadEnd = FBuffer.find("\r\n\r\n")) == std::string::npos)
      if (!ReadMore()) return false;
    std::string Head = FBuffer.substr(0, HeadEnd + 2);
    FBuffer.erase(0, HeadEnd + 4);
    AAnswer = TAnswer{Head.substr(0, Head.find("\r\n")), HeaderOf(Head, "Connection"),
                      HeaderOf(Head, "Content-Type"), {}};
    std::string Length = HeaderOf(Head, "Content-Length");
    size_t Size = Length.empty() ? 0 : std::stoul(Length);
    while (FBuffer.size() < Size)
      if (!ReadMore()) return false;
    AAnswer.Body = FBuffer.substr(0, Size);
    FBuffer.erase(0, Size);
    return true;
  }
  // The head of the next answer, up to and without the empty line; false when none
  // came.
  bool ReadHead(std::string& AHead) {
    size_t HeadEnd;
    while ((HeadEnd = FBuffer.find("\r\n\r\n")) == std::string::npos)
      if (!ReadMore()) return false;
    AHead = FBuffer.substr(0, HeadEnd + 2);
    FBuffer.erase(0, HeadEnd + 4);
    return true;
  }
  // Reads until at least ACount bytes beyond what was taken have come; false when
  // the connection ended or nothing came first.
  bool ReadAtLeast(size_t ACount) {
    while (FBuffer.size() < ACount)
      if (!ReadMore()) return false;
    return true;
  }
  // Whether the server closed the connection with no byte beyond the answers read
  // (a reset counts: the server may close before it has read all that was sent).
  bool ClosedCleanly() {
    if (!FBuffer.empty() || ReadMore()) return false;
    return FLastRead == 0 || errno == ECONNRESET;
  }

 private:
  static std::string HeaderOf(const std::string& AHead, const std::string& AName) {
    size_t At = AHead.find("\r\n" + AName + ": ");
    if (At == std::string::npos) return {};
    At += AName.size() + 4;
    return AHead.substr(At, AHead.find("\r\n", At) - At);
  }
  bool ReadMore() {
    char Block[64 * 1024];
    FLastRead = recv(FSocket, Block, sizeof Block, 0);
    if (FLastRead <= 0) return false;
    FBuffer.append(Block, static_cast<size_t>(FLastRead));
    return true;
  }

  int FSocket = -1;
  std::string FBuffer;
  ssize_t FLastRead = 0;
};

// Echoes what the server made of the request; a body "raise" makes it fail; a header
// "x-deliver" asks for a hostile delivery.
void EchoHandler(const THttpRequest& ARequest, THttpResponse& AResponse) {
  if (ARequest.Body == "raise") throw std::runtime_error("the handler gave up");
  AResponse.ContentType = "text/plain";
  AResponse.Body = ARequest.Method + " " + ARequest.Target + " " + ARequest.Version + " [" +
                   ARequest.Header("x-echo") + "] " + ARequest.Body;
  std::string Deliver = ARequest.Header("x-deliver");
  if (Deliver == "never") AResponse.Delivery = THttpDelivery::Never;
  if (Deliver == "endless") AResponse.Delivery = THttpDelivery::Endless;
  if (Deliver == "slowly") {
    AResponse.Delivery = THttpDelivery::Slowly;
    AResponse.ByteDelayMs = 20;
  }
  if (Deliver == "length") {
    AResponse.Delivery = THttpDelivery::LengthThenSilence;
    AResponse.AnnouncedLength = 10000000000;
  }
}

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPort = FServer.Bind(0);
    FServing = std::async(std::launch::async, [this] { FServer.Serve(); });
  }
  void TearDown() override {
    FServer.Stop();
    FServing.wait();
  }

  // Stops the server and tells whether Serve returned within two seconds (the
  // idle limit of a connection is five).
  bool StopsPromptly() {
    FServer.Stop();
    return FServing.wait_for(2s) == std::future_status::ready;
  }

  THttpServer FServer{&EchoHandler};
  int FPort = 0;
  std::future<void> FServing;
};

std::string Post(const std::string& ATarget, const std::string& ABody, const std::string& AExtra = "",
                 const char* AVersion = "HTTP/1.1") {
  return "POST " + ATarget + " " + AVersion + "\r\nHost: x\r\n" + AExtra + "Content-Length: " +
         std::to_string(ABody.size()) + "\r\n\r\n" + ABody;
}

struct TExpected {
  const char* StatusLine;
  std::string Body;
  const char* Connection;  // "" for an interim answer, which has none
};

const TExpected Continue{"HTTP/1.1 100 Continue", "", ""};

// What the client sends at once, and the answers it then reads.
struct TStep {
  std::string Send;
  std::vector<TExpected> Answers;
  bool EndWriting = false;  // the client shuts its side after sending
};

TEST_F(HttpServerTest, AnswersEachRequestAsItsConnectionAndHeadAsk) {
  struct Case {
    const char* Name;
    std::vector<TStep> Steps;
    bool Closed;  // the server ends the connection after the last answer
  };
  const std::string Big(3 * 1024 * 1024 + 7, 'b');
  const Case Cases[] = {
      {"two requests one after the other",
       {{Post("/a", "one"), {{"HTTP/1.1 200 OK", "POST /a HTTP/1.1 [] one", "keep-alive"}}},
        {Post("/b", "two", "X-Echo: 2\r\n"), {{"HTTP/1.1 200 OK", "POST /b HTTP/1.1 [2] two", "keep-alive"}}}},
       false},
      {"two requests pipelined in one send",
       {{Post("/a", "one") + Post("/b", "two"),
         {{"HTTP/1.1 200 OK", "POST /a HTTP/1.1 [] one", "keep-alive"},
          {"HTTP/1.1 200 OK", "POST /b HTTP/1.1 [] two", "keep-alive"}}}},
       false},
      {"a head and body split over sends",
       {{"POST /split HT", {}}, {"TP/1.1\r\nX-Ec", {}}, {"ho: a b \r\nContent-Length: 10\r\n\r\n01234", {}},
        {"567", {}}, {"89", {{"HTTP/1.1 200 OK", "POST /split HTTP/1.1 [a b] 0123456789", "keep-alive"}}}},
       false},
      {"header names in any letter case",
       {{"POST / HTTP/1.1\r\ncontent-LENGTH: 2\r\nx-ECHO:tight\r\n\r\nok",
         {{"HTTP/1.1 200 OK", "POST / HTTP/1.1 [tight] ok", "keep-alive"}}}},
       false},
      {"a body of megabytes both ways",
       {{Post("/big", Big), {{"HTTP/1.1 200 OK", "POST /big HTTP/1.1 [] " + Big, "keep-alive"}}}},
       false},
      {"HTTP/1.0 closes by default",
       {{Post("/", "x", "", "HTTP/1.0"), {{"HTTP/1.1 200 OK", "POST / HTTP/1.0 [] x", "close"}}}},
       true},
      {"HTTP/1.0 asking for keep-alive",
       {{Post("/", "x", "Connection: Keep-Alive\r\n", "HTTP/1.0"),
         {{"HTTP/1.1 200 OK", "POST / HTTP/1.0 [] x", "keep-alive"}}}},
       false},
      {"Connection: close among other tokens",
       {{Post("/", "x", "Connection: upgrade, close\r\n"), {{"HTTP/1.1 200 OK", "POST / HTTP/1.1 [] x", "close"}}}},
       true},
      {"a request after Connection: close is not read",
       {{Post("/", "x", "Connection: close\r\n") + Post("/", "y"),
         {{"HTTP/1.1 200 OK", "POST / HTTP/1.1 [] x", "close"}}}},
       true},
      {"Expect: 100-continue before the body",
       {{"POST /e HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", {Continue}},
        {"hello", {{"HTTP/1.1 200 OK", "POST /e HTTP/1.1 [] hello", "keep-alive"}}}},
       false},
      {"another method, with a body that is skipped",
       {{"GET /g HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody" + Post("/p", "after"),
         {{"HTTP/1.1 404 Not Found", "", "keep-alive"}, {"HTTP/1.1 200 OK", "POST /p HTTP/1.1 [] after", "keep-alive"}}}},
       false},
      {"a handler that raises",
       {{Post("/", "raise"), {{"HTTP/1.1 500 Internal Server Error", "the handler gave up", "keep-alive"}}}},
       false},
      {"chunked body",
       {{"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         {{"HTTP/1.1 501 Not Implemented", "Not Implemented", "close"}}}},
       true},
      {"garbage request line",
       {{"garbage\r\n\r\n", {{"HTTP/1.1 400 Bad Request", "Bad Request", "close"}}}},
       true},
      {"a header without a colon",
       {{"POST / HTTP/1.1\r\nNoColonHere\r\n\r\n", {{"HTTP/1.1 400 Bad Request", "Bad Request", "close"}}}},
       true},
      {"a Content-Length that is no number",
       {{"POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", {{"HTTP/1.1 400 Bad Request", "Bad Request", "close"}}}},
       true},
      {"another HTTP version",
       {{"POST / HTTP/2.0\r\n\r\n", {{"HTTP/1.1 505 HTTP Version Not Supported", "HTTP Version Not Supported", "close"}}}},
       true},
      {"a head beyond 64 KiB",
       {{"POST / HTTP/1.1\r\nX-Long: " + std::string(70 * 1024, 'h'),
         {{"HTTP/1.1 431 Request Header Fields Too Large", "Request Header Fields Too Large", "close"}}}},
       true},
      {"a good request, then garbage",
       {{Post("/", "x") + "\x01\x02 nonsense\r\n\r\n",
         {{"HTTP/1.1 200 OK", "POST / HTTP/1.1 [] x", "keep-alive"}, {"HTTP/1.1 400 Bad Request", "Bad Request", "close"}}}},
       true},
      {"a body that breaks off",
       {{"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", {{"HTTP/1.1 400 Bad Request", "Bad Request", "close"}}, true}},
       true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRawConnection Connection(FPort);
    for (const TStep& Step : C.Steps) {
      ASSERT_TRUE(Connection.Send(Step.Send));
      if (Step.EndWriting) Connection.EndWriting();
      for (const TExpected& E : Step.Answers) {
        TRawConnection::TAnswer Got;
        ASSERT_TRUE(Connection.ReadAnswer(Got)) << "expected " << E.StatusLine;
        EXPECT_EQ(Got.StatusLine, E.StatusLine);
        if (Got.Body != E.Body)
          ADD_FAILURE() << "body \"" << Got.Body.substr(0, 100) << "\" (" << Got.Body.size() << " bytes), expected \""
                        << E.Body.substr(0, 100) << "\" (" << E.Body.size() << " bytes)";
        EXPECT_EQ(Got.Connection, E.Connection);
      }
      // Lets the server read this step on its own before the next arrives.
      if (Step.Answers.empty()) std::this_thread::sleep_for(30ms);
    }
    if (C.Closed) {
      EXPECT_TRUE(Connection.ClosedCleanly());
      continue;
    }
    // Still open, and nothing beyond the answers' lengths was sent: the next
    // request's answer comes out whole.
    ASSERT_TRUE(Connection.Send(Post("/next", "again")));
    TRawConnection::TAnswer Next;
    ASSERT_TRUE(Connection.ReadAnswer(Next));
    EXPECT_EQ(Next.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(Next.Body, "POST /next HTTP/1.1 [] again");
  }
}

TEST_F(HttpServerTest, AnswersCarryTheHandlersContentType) {
  TRawConnection Connection(FPort);
  ASSERT_TRUE(Connection.Send(Post("/", "x") + Post("/", "raise")));
  TRawConnection::TAnswer Got;
  ASSERT_TRUE(Connection.ReadAnswer(Got));
  EXPECT_EQ(Got.ContentType, "text/plain");
  ASSERT_TRUE(Connection.ReadAnswer(Got));
  EXPECT_EQ(Got.ContentType, "text/plain");
}

TEST_F(HttpServerTest, ConnectionsAreServedConcurrently) {
  // The first connection's request is left half sent; the second must still be
  // answered.
  TRawConnection Stuck(FPort), Other(FPort);
  ASSERT_TRUE(Stuck.Send("POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly a part"));
  ASSERT_TRUE(Other.Send(Post("/", "x")));
  TRawConnection::TAnswer Got;
  ASSERT_TRUE(Other.ReadAnswer(Got));
  EXPECT_EQ(Got.Body, "POST / HTTP/1.1 [] x");
}

// The hostile deliveries of the robustness tests: each goes out as asked and the
// connection is closed after it; Stop ends those that would go on.
TEST_F(HttpServerTest, HostileDeliveriesGoOutAsAskedAndStopEndsThem) {
  TRawConnection Slowly(FPort), Endless(FPort), Length(FPort), Never(FPort);
  ASSERT_TRUE(Slowly.Send(Post("/s", "abc", "x-deliver: slowly\r\n")));
  TRawConnection::TAnswer Got;
  ASSERT_TRUE(Slowly.ReadAnswer(Got));
  EXPECT_EQ(Got.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(Got.Body, "POST /s HTTP/1.1 [] abc");
  EXPECT_EQ(Got.Connection, "close");
  EXPECT_TRUE(Slowly.ClosedCleanly());

  std::string Head;
  ASSERT_TRUE(Endless.Send(Post("/e", "", "x-deliver: endless\r\n")));
  ASSERT_TRUE(Endless.ReadHead(Head));
  EXPECT_EQ(Head.find("Content-Length"), std::string::npos) << Head;
  EXPECT_TRUE(Endless.ReadAtLeast(4 << 20));

  ASSERT_TRUE(Length.Send(Post("/l", "", "x-deliver: length\r\n")));
  ASSERT_TRUE(Length.ReadHead(Head));
  EXPECT_NE(Head.find("\r\nContent-Length: 10000000000\r\n"), std::string::npos) << Head;

  ASSERT_TRUE(Never.Send(Post("/n", "", "x-deliver: never\r\n")));
  EXPECT_TRUE(StopsPromptly());
}

TEST_F(HttpServerTest, StopEndsServeWhileClientsHoldConnections) {
  struct Case {
    const char* Name;
    std::string Sent;  // before Stop
    bool Answered;
  };
  const Case Cases[] = {
      {"an idle keep-alive connection after an answer", Post("/", "x"), true},
      {"a connection that never sent a byte", "", false},
      {"a request half sent", "POST / HTTP/1.1\r\nContent-Le", false},
  };
  std::vector<std::unique_ptr<TRawConnection>> Connections;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Connections.push_back(std::make_unique<TRawConnection>(FPort));
    ASSERT_TRUE(Connections.back()->Send(C.Sent));
    TRawConnection::TAnswer Got;
    if (C.Answered) {
      ASSERT_TRUE(Connections.back()->ReadAnswer(Got));
    }
  }
  // Every connection has reached its thread: one more answered request shows it.
  TRawConnection Last(FPort);
  ASSERT_TRUE(Last.Send(Post("/", "y")));
  TRawConnection::TAnswer Got;
  ASSERT_TRUE(Last.ReadAnswer(Got));
  EXPECT_TRUE(StopsPromptly());
}

TEST_F(HttpServerTest, StopReachesConnectionsAcceptedWhileOthersClose) {
  // Connections come and go on several threads (each server thread closes its
  // socket as another connection is accepted, so socket numbers are reused at
  // once); every connection that stays open must still be known to Stop.
  std::vector<std::unique_ptr<TRawConnection>> Kept[4];
  std::atomic<int> Failures{0};
  std::vector<std::thread> Clients;
  for (auto& KeptHere : Kept)
    Clients.emplace_back([this, &KeptHere, &Failures] {
      for (int I = 0; I < 60; ++I) {
        TRawConnection::TAnswer Got;
        {
          TRawConnection Closing(FPort);
          if (!Closing.Send(Post("/", "bye", "Connection: close\r\n")) || !Closing.ReadAnswer(Got)) ++Failures;
        }
        auto Staying = std::make_unique<TRawConnection>(FPort);
        if (!Staying->Send(Post("/", "stay")) || !Staying->ReadAnswer(Got)) ++Failures;
        KeptHere.push_back(std::move(Staying));
      }
    });
  for (std::thread& Client : Clients) Client.join();
  EXPECT_EQ(Failures, 0);
  EXPECT_TRUE(StopsPromptly());
}

}  // namespace
