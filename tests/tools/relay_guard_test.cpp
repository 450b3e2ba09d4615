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

#include "tests/support/file_bytes.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/tools/fake_platform.h"
#include "tests/tools/raw_connection.h"
#include "tests/tools/tls_hello.h"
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
constexpr int kHandshakeLimit = 512;
constexpr int kHandshakesPerAddress = 64;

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
    const std::string log = ReadBytes(LogPath());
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

// Every shape of request, well formed or not, gets the status RFC 9110 and
// 9112 name for it, and none puts the AppSecret or a token into the log.
TEST_F(RelayGuardTest, EachShapeOfRequestGetsItsStatusAndNonePutsTheSecretOrATokenInTheLog) {
  const std::string token = AskToken(kAppA);
  ASSERT_FALSE(token.empty());
  const std::string a = kAppA;
  const std::string s = kSecret;
  const std::string query = "APPID=" + a + "&APPSECRET=" + s;
  const std::string get = "GET /gettoken.asp?" + query;
  const std::string host = "Host: relay\r\n";
  struct Shape {
    std::string request;
    std::vector<int> statuses;  // of the responses, in order
  };
  const Shape shapes[] = {
      // pipelined, the second request after the first's end
      {TokenRequest(a) + "GET /gettoken.asp?APPID=wx1&APPSECRET=" + s + " HTTP/1.1\r\n" + host + "\r\n",
       {200, 200}},
      {"GET\t/gettoken.asp?" + query + " HTTP/1.1\r\n" + host + "\r\n", {400}},
      {"GET /gettoken.asp?APPID=" + a + "%26APPSECRET%3D" + s + "&APPSECRET=x HTTP/1.1\r\n" + host + "\r\n",
       {200}},
      {"GET /gettoken.asp?APPID=" + s + "&APPSECRET=" + s + " HTTP/1.1\r\n" + host + "\r\n", {200}},
      {get + "&invalid_token=" + token + " HTTP/1.1\r\n" + host + "\r\n", {200}},
      {"GET /" + s + "?" + query + " HTTP/1.1\r\n" + host + "\r\n", {404}},
      {"GET http://relay/gettoken.asp?" + query + " HTTP/1.1\r\n" + host + "\r\n", {200}},
      // a query over 2048 bytes: the target is longer than the relay reads
      {get + "&pad=" + std::string(3000, 'p') + " HTTP/1.1\r\n" + host + "\r\n", {414}},
      // a head over 8192 bytes, in its request line or in a header field
      {get + std::string(9000, 'q') + " HTTP/1.1\r\n" + host + "\r\n", {431}},
      {get + " HTTP/1.1\r\n" + host + "X-Pad: " + std::string(9000, 'p') + "\r\n\r\n", {431}},
      {get + " HTTP/1.1\r\n" + host + "X-Secret: " + s + "\r\n\r\n", {200}},
      {get + " HTTP/1.1\r\n" + host + "Broken " + s + "\r\n\r\n", {400}},
      // content: none is taken; a length that cannot be read is a bad request
      {"POST /gettoken.asp?" + query + " HTTP/1.1\r\n" + host + "Content-Length: 32\r\n\r\n" + s, {413}},
      {get + " HTTP/1.1\r\n" + host + "Content-Length: 100000000\r\n\r\n", {413}},
      {get + " HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {413}},
      {get + " HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", {400}},
      {get + " HTTP/1.1\r\n" + host + "Content-Length: abc\r\n\r\n", {400}},
      {get + " HTTP/1.1\r\n" + host + "Content-Length: 1, 2\r\n\r\n", {400}},
      {get + " HTTP/1.1\r\n" + host + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc", {400}},
      {get + " HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", {400}},
      {get + " HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {400}},
      // Host: exactly one in HTTP/1.1, at most one in HTTP/1.0
      {get + " HTTP/1.1\r\n\r\n", {400}},
      {get + " HTTP/1.1\r\n" + host + host + "\r\n", {400}},
      {get + " HTTP/1.0\r\n\r\n", {200}},
      // versions: 1.x is read as 1.1 at most, others are not supported
      {get + " HTTP/1.2\r\n" + host + "Connection: close\r\n\r\n", {200}},
      {get + " HTTP/9.9\r\n" + host + "\r\n", {505}},
      {get + " HTTP/2.0\r\n" + host + "\r\n", {505}},
      {get + "\r\n\r\n", {400}},
      // methods: GET and HEAD only, for any path
      {"get /gettoken.asp?" + query + " HTTP/1.1\r\n" + host + "\r\n", {501}},
      {"DELETE /gettoken.asp?" + query + " HTTP/1.1\r\n" + host + "\r\n", {501}},
      {"GET /gettoken.asp?APPID=" + a + " &APPSECRET=" + s + " HTTP/1.1\r\n" + host + "\r\n", {400}},
      {s + "\r\n\r\n", {400}},
  };
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (const Shape& shape : shapes) {
    connections.push_back(std::make_unique<RawConnection>(relay_.Port()));
    connections.back()->Send(shape.request);
  }
  for (std::size_t i = 0; i < connections.size(); ++i) {
    const std::vector<RawResponse> responses = SplitResponses(connections[i]->ReadUntilClosed());
    const std::vector<int>& statuses = shapes[i].statuses;
    ASSERT_EQ(responses.size(), statuses.size()) << shapes[i].request.substr(0, 120);
    for (std::size_t r = 0; r < statuses.size(); ++r) {
      EXPECT_EQ(responses[r].head.substr(0, 13), "HTTP/1.1 " + std::to_string(statuses[r]) + " ")
          << shapes[i].request.substr(0, 120);
    }
  }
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
  // Three requests the relay has surely read: each for an AppId of its own,
  // held by the platform once it asked.
  const std::string apps[] = {"wx00000000000000b1", "wx00000000000000b2", "wx00000000000000b3"};
  std::vector<std::unique_ptr<RawConnection>> inFlight;
  for (const std::string& app : apps) {
    platform_.Hold(app);
    inFlight.push_back(std::make_unique<RawConnection>(relay_.Port()));
    ASSERT_TRUE(inFlight.back()->Send(TokenRequest(app)));  // keep-alive asked for
    ASSERT_TRUE(platform_.WaitForCalls(app, 1));
  }
  RawConnection idle(relay_.Port());
  RawConnection halfHead(relay_.Port());
  ASSERT_TRUE(halfHead.Send("GET /gettoken.asp?APPID="));

  relay_.Process().Signal(SIGTERM);
  EXPECT_TRUE(idle.ClosedByPeer(5s));
  EXPECT_TRUE(halfHead.ClosedByPeer(5s));
  EXPECT_TRUE(relay_.Process().Running());  // still waiting on the platform

  for (const std::string& app : apps) platform_.Release(app);
  for (std::size_t i = 0; i < inFlight.size(); ++i) {
    const std::vector<RawResponse> responses = SplitResponses(inFlight[i]->ReadUntilClosed());
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].head.rfind("HTTP/1.1 200 OK\r\nConnection: close\r\n", 0), 0u)
        << responses[0].head;
    EXPECT_NE(responses[0].body.find("token-" + apps[i] + "-1"), std::string::npos);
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

// A relay serving HTTPS with a throwaway CA, in front of a FakePlatform.
class RelayGuardTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const pki::Pem ca = pki::MakeCa("relay guard CA");
    const pki::Pem cert = pki::MakeServerCert(ca, {"127.0.0.1"});
    options_.caFile = folder_.File("ca.pem", ca.cert);
    ASSERT_TRUE(
        relay_.Start({"--upstream", platform_.BaseUrl(), "--cert", folder_.File("cert.pem", cert.cert),
                      "--key", folder_.File("key.pem", cert.key)}))
        << relay_.Error();
    hello_ = MakeClientHello();
    ASSERT_FALSE(hello_.empty());
  }

  bool HealthyServed() {
    const HttpReply reply =
        HttpGet(relay_.BaseUrl() + "/gettoken.asp?APPID=" + kAppA + "&APPSECRET=" + kSecret, options_);
    return ParseOrdered(reply.body).value("access_token", "") == "token-" + std::string(kAppA) + "-1";
  }

  // A connection from `address` that sends a whole ClientHello and then
  // nothing: its handshake holds TLS state. With `answered`, waits until
  // the relay's first flight came back.
  std::unique_ptr<RawConnection> StalledHandshake(const std::string& address, bool answered) {
    auto connection = std::make_unique<RawConnection>(relay_.Port(), address);
    EXPECT_TRUE(connection->Send(hello_)) << address;
    if (answered) {
      EXPECT_NE(connection->ReadSome(3s), "") << address;
    }
    return connection;
  }

  TempDir folder_;
  FakePlatform platform_;
  RelayProcess relay_;
  HttpOptions options_;
  std::string hello_;
};

TEST_F(RelayGuardTlsTest, AnAddressAtItsHandshakeLimitGivesUpItsOldestHandshake) {
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < kHandshakesPerAddress; ++i) {
    // The first and the last are answered before the next comes, so that
    // the first is the oldest and all are in.
    stalled.push_back(StalledHandshake("127.0.0.2", i == 0 || i + 1 == kHandshakesPerAddress));
  }
  const std::unique_ptr<RawConnection> elsewhere = StalledHandshake("127.0.0.3", true);
  EXPECT_FALSE(stalled.front()->ClosedByPeer(100ms));

  const std::unique_ptr<RawConnection> oneMore = StalledHandshake("127.0.0.2", true);
  EXPECT_TRUE(stalled.front()->ClosedByPeer(2s));
  EXPECT_FALSE(stalled[1]->ClosedByPeer(100ms));
  EXPECT_FALSE(oneMore->ClosedByPeer(100ms));
  EXPECT_FALSE(elsewhere->ClosedByPeer(100ms));
  EXPECT_TRUE(HealthyServed());

  // The stalled handshakes end at the head deadline, 5 s after they began.
  EXPECT_TRUE(oneMore->ClosedByPeer(7s));
  EXPECT_TRUE(elsewhere->ClosedByPeer(1s));
  EXPECT_TRUE(stalled.back()->ClosedByPeer(1s));
}

TEST_F(RelayGuardTlsTest, AtTheOverallHandshakeLimitTheOldestHandshakeMakesRoom) {
  constexpr int kAddresses = kHandshakeLimit / kHandshakesPerAddress;
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < kHandshakeLimit; ++i) {
    const std::string address = "127.0.1." + std::to_string(1 + i % kAddresses);
    stalled.push_back(StalledHandshake(address, i == 0 || i + 1 == kHandshakeLimit));
  }
  EXPECT_FALSE(stalled.front()->ClosedByPeer(100ms));

  const std::unique_ptr<RawConnection> oneMore = StalledHandshake("127.0.2.1", true);
  EXPECT_TRUE(stalled.front()->ClosedByPeer(2s));
  EXPECT_FALSE(stalled[1]->ClosedByPeer(100ms));
  EXPECT_FALSE(oneMore->ClosedByPeer(100ms));
  // A healthy client's handshake makes room the same way and completes.
  EXPECT_TRUE(HealthyServed());
  int closed = 0;
  for (std::size_t i = 1; i < stalled.size(); ++i) closed += stalled[i]->ClosedByPeer(0ms) ? 1 : 0;
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace tplpush::test
