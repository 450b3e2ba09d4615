// tplpush-relay held against clients that misbehave: slow heads, many
// connections from one address, pipelining, requests shaped to push the
// AppSecret into the log, a platform that does not answer, and a stop with
// requests in flight. The platform is FakePlatform, whose answers the test holds.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/sandbox_fixture.h"
#include "tests/tools/fake_platform.h"
#include "tests/tools/raw_connection.h"
#include "tests/tools/tool_test_util.h"
#include "tools/pki/pki.h"

namespace tplpush::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAppA = "wx00000000000000aa";
constexpr const char* kAppB = "wx00000000000000bb";
constexpr const char* kAppC = "wx00000000000000cc";
constexpr const char* kSecret = "SECRETc0ffee5ecret0123456789abcd";
constexpr int kPerAddressLimit = 256;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string TokenRequest(const std::string& appId, const std::string& extraHeaders = {}) {
  return "GET /gettoken.asp?APPID=" + appId + "&APPSECRET=" + kSecret + " HTTP/1.1\r\nHost: relay\r\n" +
         extraHeaders + "\r\n";
}

class RelayGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(relay_.Start({"--upstream", platform_.BaseUrl()}, LogPath())) << relay_.Error();
  }

  std::string LogPath() const { return folder_.Path("relay.log"); }

  // The token the relay answers to `appId` over a fresh connection ("" when none).
  std::string AskToken(const std::string& appId) {
    const HttpReply reply =
        HttpGet(relay_.BaseUrl() + "/gettoken.asp?APPID=" + appId + "&APPSECRET=" + kSecret);
    return ParseOrdered(reply.body).value("access_token", "");
  }

  // Stops the relay and returns its log, checking that no line holds more
  // than the time, the address, a well-formed AppId and an outcome.
  std::string StopAndReadLog() {
    relay_.Stop();
    const std::string log = ReadWhole(LogPath());
    static const std::regex kLine(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ 127\.0\.0\.\d+ appid=(wx[0-9a-f]{16}|-) [a-z][ -~]*)");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(std::regex_match(line, kLine)) << line;
    return log;
  }

  TempDir folder_;
  FakePlatform platform_;
  RelayProcess relay_;
};

TEST_F(RelayGuardTest, HeadsTricklingInAreCutAtTheDeadlineWhileOthersAreServed) {
  constexpr int kSlow = 40;
  const std::string head = TokenRequest(kAppA);
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(relay_.Port()));
    ASSERT_TRUE(slow.back()->Send(head.substr(0, 1)));
  }
  // One byte per connection every half second: a head of this length would
  // take far longer than the deadline.
  bool healthyServed = false;
  for (std::size_t sent = 1; sent < 16; ++sent) {
    std::this_thread::sleep_for(500ms);
    for (auto& connection : slow) connection->Send(head.substr(sent, 1));
    if (sent == 3) healthyServed = AskToken(kAppB) == "token-" + std::string(kAppB) + "-1";
  }
  EXPECT_TRUE(healthyServed);
  for (auto& connection : slow) {
    EXPECT_EQ(connection->ReadUntilClosed(5s), "");
    EXPECT_TRUE(connection->PeerClosed());
  }
  const std::string log = StopAndReadLog();
  std::size_t cut = 0;
  for (std::size_t at = 0;
       (at = log.find("closed: request head not complete in time", at)) != std::string::npos; ++at) {
    ++cut;
  }
  EXPECT_EQ(cut, static_cast<std::size_t>(kSlow)) << log;
  EXPECT_EQ(platform_.Calls(kAppA), 0);
}

TEST_F(RelayGuardTest, AnAddressAtItsLimitGivesUpItsOldestWaitingConnection) {
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < kPerAddressLimit; ++i) {
    idle.push_back(std::make_unique<RawConnection>(relay_.Port(), "127.0.0.2"));
    ASSERT_TRUE(idle.back()->Connected());
  }
  // Connections that have not sent a request make room, oldest first.
  RawConnection healthy(relay_.Port(), "127.0.0.2");
  ASSERT_TRUE(healthy.Send(TokenRequest(kAppA, "Connection: close\r\n")));
  const std::vector<RawResponse> answer = SplitResponses(healthy.ReadUntilClosed());
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_NE(answer[0].body.find("token-" + std::string(kAppA)), std::string::npos);
  EXPECT_TRUE(idle.front()->ClosedByPeer(5s));
  EXPECT_FALSE(idle.back()->ClosedByPeer(100ms));
}

TEST_F(RelayGuardTest, AnAddressWhoseConnectionsAllWaitOnThePlatformGetsNoMore) {
  platform_.Hold(kAppB);
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (int i = 0; i < kPerAddressLimit; ++i) {
    busy.push_back(std::make_unique<RawConnection>(relay_.Port(), "127.0.0.3"));
    ASSERT_TRUE(busy.back()->Send(TokenRequest(kAppB, "Connection: close\r\n")));
  }
  ASSERT_TRUE(platform_.WaitForCalls(kAppB, 1));
  // Two round trips from elsewhere let the relay take in every request above.
  EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");
  EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");

  RawConnection oneMore(relay_.Port(), "127.0.0.3");
  oneMore.Send(TokenRequest(kAppC, "Connection: close\r\n"));
  EXPECT_EQ(oneMore.ReadUntilClosed(), "");
  EXPECT_TRUE(oneMore.PeerClosed());
  EXPECT_EQ(platform_.Calls(kAppC), 0);
  EXPECT_EQ(AskToken(kAppC), "token-" + std::string(kAppC) + "-1");  // another address

  // Every waiting request is answered from the one platform call.
  platform_.Release(kAppB);
  for (auto& connection : busy) {
    const std::vector<RawResponse> responses = SplitResponses(connection->ReadUntilClosed());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].body,
              R"({"access_token":"token-)" + std::string(kAppB) + R"(-1","expires_in":7200})");
  }
  EXPECT_EQ(platform_.Calls(kAppB), 1);
}

TEST_F(RelayGuardTest, PipelinedRequestsAreAnsweredInOrder) {
  struct Case {
    const char* what;
    std::string requests;
    std::vector<std::string> expected;  // status line and a piece of the body, per response
  };
  const std::string a = kAppA;
  const Case cases[] = {
      {"three requests, the last one closing",
       TokenRequest(a) + "GET /elsewhere HTTP/1.1\r\nHost: relay\r\n\r\n" + "GET /gettoken.asp?APPID=" + a +
           " HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n\r\n",
       {"HTTP/1.1 200 |token-" + a, "HTTP/1.1 404 |not found", "HTTP/1.1 200 |appsecret missing"}},
      {"six requests: five per connection",
       TokenRequest(a) + TokenRequest(a) + TokenRequest(a) + TokenRequest(a) + TokenRequest(a) +
           TokenRequest(a),
       {"HTTP/1.1 200 |token-" + a, "HTTP/1.1 200 |token-" + a, "HTTP/1.1 200 |token-" + a,
        "HTTP/1.1 200 |token-" + a, "HTTP/1.1 200 |token-" + a}},
      {"a request, then a broken one",
       TokenRequest(a) + "GET\t/gettoken.asp?APPID=" + a + "&APPSECRET=" + kSecret + " HTTP/1.1\r\n\r\n",
       {"HTTP/1.1 200 |token-" + a, "HTTP/1.1 400 |bad request"}},
  };
  for (const Case& c : cases) {
    RawConnection connection(relay_.Port());
    ASSERT_TRUE(connection.Send(c.requests)) << c.what;
    const std::vector<RawResponse> responses = SplitResponses(connection.ReadUntilClosed());
    EXPECT_TRUE(connection.PeerClosed()) << c.what;
    ASSERT_EQ(responses.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < responses.size(); ++i) {
      const std::string& expected = c.expected[i];
      const std::size_t bar = expected.find('|');
      EXPECT_EQ(responses[i].head.rfind(expected.substr(0, bar), 0), 0u) << c.what << " #" << i;
      EXPECT_NE(responses[i].body.find(expected.substr(bar + 1)), std::string::npos) << c.what << " #" << i;
      const bool last = i + 1 == responses.size();
      EXPECT_EQ(responses[i].head.find("Connection: close") != std::string::npos, last)
          << c.what << " #" << i;
    }
  }
  EXPECT_EQ(StopAndReadLog().find(kSecret), std::string::npos);
}

TEST_F(RelayGuardTest, NoShapeOfRequestPutsTheSecretOrATokenInTheLog) {
  const std::string token = AskToken(kAppA);
  ASSERT_FALSE(token.empty());
  const std::string a = kAppA;
  const std::string s = kSecret;
  const std::string query = "APPID=" + a + "&APPSECRET=" + s;
  const std::string shapes[] = {
      // pipelined, the second request after the first's end
      TokenRequest(a) + "GET /gettoken.asp?APPID=wx1&APPSECRET=" + s + " HTTP/1.1\r\n\r\n",
      "GET\t/gettoken.asp?" + query + " HTTP/1.1\r\nHost: relay\r\n\r\n",
      "GET /gettoken.asp?APPID=" + a + "%26APPSECRET%3D" + s + "&APPSECRET=x HTTP/1.1\r\nHost: relay\r\n\r\n",
      "GET /gettoken.asp?APPID=" + s + "&APPSECRET=" + s + " HTTP/1.1\r\nHost: relay\r\n\r\n",
      "GET /gettoken.asp?" + query + "&invalid_token=" + token + " HTTP/1.1\r\nHost: relay\r\n\r\n",
      "GET /" + s + "?" + query + " HTTP/1.1\r\nHost: relay\r\n\r\n",
      "GET /gettoken.asp?" + query + "&pad=" + std::string(3000, 'p') + " HTTP/1.1\r\nHost: relay\r\n\r\n",
      "GET /gettoken.asp?" + query + std::string(9000, 'q') + " HTTP/1.1\r\nHost: relay\r\n\r\n",
      "GET /gettoken.asp?" + query + " HTTP/1.1\r\nHost: relay\r\nX-Secret: " + s + "\r\n\r\n",
      "GET /gettoken.asp?" + query + " HTTP/1.1\r\nHost: relay\r\nBroken " + s + "\r\n\r\n",
      "POST /gettoken.asp?" + query + " HTTP/1.1\r\nHost: relay\r\nContent-Length: 32\r\n\r\n" + s,
      "GET /gettoken.asp?" + query + "\r\n\r\n",
      "GET /gettoken.asp?" + query + " HTTP/9.9\r\n\r\n",
      "get /gettoken.asp?" + query + " HTTP/1.1\r\n\r\n",
      "GET /gettoken.asp?APPID=" + a + " &APPSECRET=" + s + " HTTP/1.1\r\n\r\n",
      s + "\r\n\r\n",
  };
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (const std::string& shape : shapes) {
    connections.push_back(std::make_unique<RawConnection>(relay_.Port()));
    connections.back()->Send(shape);
  }
  for (auto& connection : connections) EXPECT_NE(connection->ReadUntilClosed(), "");
  const std::string log = StopAndReadLog();
  EXPECT_EQ(log.find(s), std::string::npos) << log;
  EXPECT_EQ(log.find(s.substr(0, 12)), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos) << log;
  EXPECT_NE(log.find("appid=" + a + " "), std::string::npos) << log;
}

TEST_F(RelayGuardTest, APlatformThatDoesNotAnswerHoldsUpOnlyItsOwnAccount) {
  EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");
  platform_.Hold(kAppB);
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < 5; ++i) {
    waiting.push_back(std::make_unique<RawConnection>(relay_.Port()));
    ASSERT_TRUE(waiting.back()->Send(TokenRequest(kAppB, "Connection: close\r\n")));
  }
  ASSERT_TRUE(platform_.WaitForCalls(kAppB, 1));
  // A cached account and an account new to the relay are both served meanwhile.
  EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");
  EXPECT_EQ(AskToken(kAppC), "token-" + std::string(kAppC) + "-1");
  EXPECT_FALSE(waiting.front()->ClosedByPeer(100ms));

  platform_.Release(kAppB);
  for (auto& connection : waiting) {
    const std::vector<RawResponse> responses = SplitResponses(connection->ReadUntilClosed());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_NE(responses[0].body.find("token-" + std::string(kAppB) + "-1"), std::string::npos);
  }
  EXPECT_EQ(platform_.Calls(kAppB), 1);
  EXPECT_EQ(platform_.Calls(kAppA), 1);
}

TEST_F(RelayGuardTest, SigtermAnswersRequestsInFlightAndClosesTheRest) {
  platform_.Hold(kAppB);
  std::vector<std::unique_ptr<RawConnection>> inFlight;
  for (int i = 0; i < 3; ++i) {
    inFlight.push_back(std::make_unique<RawConnection>(relay_.Port()));
    ASSERT_TRUE(inFlight.back()->Send(TokenRequest(kAppB)));  // keep-alive asked for
  }
  RawConnection idle(relay_.Port());
  RawConnection halfHead(relay_.Port());
  ASSERT_TRUE(halfHead.Send("GET /gettoken.asp?APPID="));
  ASSERT_TRUE(platform_.WaitForCalls(kAppB, 1));

  relay_.Process().Signal(SIGTERM);
  EXPECT_TRUE(idle.ClosedByPeer(5s));
  EXPECT_TRUE(halfHead.ClosedByPeer(5s));
  EXPECT_TRUE(relay_.Process().Running());  // still waiting on the platform

  platform_.Release(kAppB);
  for (auto& connection : inFlight) {
    const std::vector<RawResponse> responses = SplitResponses(connection->ReadUntilClosed());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].head.rfind("HTTP/1.1 200 OK\r\nConnection: close\r\n", 0), 0u)
        << responses[0].head;
    EXPECT_NE(responses[0].body.find("token-" + std::string(kAppB) + "-1"), std::string::npos);
  }
  for (int i = 0; i < 1000 && relay_.Process().Running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(relay_.Process().Running());
  EXPECT_EQ(relay_.Stop(), 0);
  RawConnection late(relay_.Port());
  EXPECT_FALSE(late.Connected());
}

TEST(RelayGuardTls, AHandshakeTricklingInIsCutAtTheSameDeadline) {
  TempDir folder;
  const pki::Pem ca = pki::MakeCa("relay guard CA");
  const pki::Pem cert = pki::MakeServerCert(ca, {"127.0.0.1"});
  FakePlatform platform;
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--upstream", platform.BaseUrl(), "--cert", folder.File("cert.pem", cert.cert),
                           "--key", folder.File("key.pem", cert.key)}))
      << relay.Error();
  // The start of a TLS ClientHello, one byte at a time.
  const std::string hello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\x00\x00\x00\x00\x00", 16);
  RawConnection slow(relay.Port());
  HttpOptions options;
  options.caFile = folder.File("ca.pem", ca.cert);
  bool healthyServed = false;
  for (size_t sent = 0; sent < hello.size(); ++sent) {
    slow.Send(hello.substr(sent, 1));
    std::this_thread::sleep_for(500ms);
    if (sent == 2) {
      const HttpReply reply =
          HttpGet(relay.BaseUrl() + "/gettoken.asp?APPID=" + kAppA + "&APPSECRET=" + kSecret, options);
      healthyServed =
          ParseOrdered(reply.body).value("access_token", "") == "token-" + std::string(kAppA) + "-1";
    }
  }
  EXPECT_TRUE(healthyServed);
  EXPECT_EQ(slow.ReadUntilClosed(5s), "");
  EXPECT_TRUE(slow.PeerClosed());
}

}  // namespace
}  // namespace tplpush::test
