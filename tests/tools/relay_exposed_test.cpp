// tplpush-relay on a public address: a log reader that stalls, clients that
// leave while the platform is silent, more waiting than the relay holds,
// rotating AppSecrets, one address behind a NAT, and replayed TLS hellos.
// The platform is FakePlatform, whose answers the test holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"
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
constexpr int kHandshakesPerAddress = 64;
constexpr int kNewSecretsPerMinute = 30;

std::string TokenRequest(const std::string& appId, const std::string& secret = kSecret,
                         const std::string& extraHeaders = {}) {
  return "GET /gettoken.asp?APPID=" + appId + "&APPSECRET=" + secret + " HTTP/1.1\r\nHost: relay\r\n" +
         extraHeaders + "\r\n";
}

std::string Closing(const std::string& appId, const std::string& secret = kSecret) {
  return TokenRequest(appId, secret, "Connection: close\r\n");
}

// The one response of a connection that asked with "Connection: close".
RawResponse OnlyResponse(RawConnection& connection) {
  const std::vector<RawResponse> responses = SplitResponses(connection.ReadUntilClosed());
  return responses.size() == 1 ? responses[0] : RawResponse{};
}

class RelayExposedTest : public ::testing::Test {
 protected:
  void StartRelay(const std::string& logPath = {}) {
    ASSERT_TRUE(relay_.Start({"--upstream", platform_.BaseUrl()},
                             logPath.empty() ? folder_.Path("relay.log") : logPath))
        << relay_.Error();
  }

  std::string AskToken(const std::string& appId, const std::string& secret = kSecret) {
    const HttpReply reply =
        HttpGet(relay_.BaseUrl() + "/gettoken.asp?APPID=" + appId + "&APPSECRET=" + secret);
    return ParseOrdered(reply.body).value("access_token", "");
  }

  // The response to one request sent from `address`.
  RawResponse AskFrom(const std::string& address, const std::string& appId, const std::string& secret) {
    RawConnection connection(relay_.Port(), address);
    connection.Send(Closing(appId, secret));
    return OnlyResponse(connection);
  }

  TempDir folder_;
  FakePlatform platform_;
  RelayProcess relay_;
};

// The log goes to a pipe that nobody reads: answers go on, the lines that
// do not fit are dropped and counted, and the count comes once the reader
// drains the pipe.
TEST_F(RelayExposedTest, ALogReaderThatStallsHoldsUpNoAnswerAndDroppedLinesAreCounted) {
  const std::string fifo = folder_.Path("log.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);  // a pipe of one page fills after a few dozen lines
  StartRelay(fifo);

  constexpr int kConnections = 1200;
  constexpr int kPerConnection = 5;  // the relay's most per connection
  std::string pipelined;
  for (int i = 0; i < kPerConnection; ++i) pipelined += TokenRequest(kAppA);
  for (int i = 0; i < kConnections; ++i) {
    RawConnection connection(relay_.Port());
    ASSERT_TRUE(connection.Send(pipelined)) << "connection " << i;
    const std::vector<RawResponse> responses = SplitResponses(connection.ReadUntilClosed(5s));
    ASSERT_EQ(responses.size(), static_cast<std::size_t>(kPerConnection)) << "connection " << i;
  }
  EXPECT_EQ(platform_.Calls(kAppA), 1);

  // Drained, the log says how many lines it dropped: with those it read,
  // one per answer.
  std::string log;
  const std::regex kDropped(R"(appid=- log: (\d+) lines dropped, the log reader did not keep up\n)");
  std::smatch dropped;
  for (int quiet = 0; quiet < 100 && !std::regex_search(log, dropped, kDropped);) {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) {
      ++quiet;
      continue;
    }
    char chunk[65536];
    const ssize_t n = ::read(reader, chunk, sizeof chunk);
    if (n > 0) log.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(reader);
  ASSERT_FALSE(dropped.empty()) << log.size() << " bytes of log, no count of dropped lines";
  const std::size_t answered =
      static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n') - 1);  // the count's own line apart
  EXPECT_GT(std::stoul(dropped[1].str()), 0u);
  EXPECT_EQ(answered + std::stoul(dropped[1].str()), static_cast<std::size_t>(kConnections * kPerConnection));
  EXPECT_EQ(log.find(kSecret), std::string::npos);
}

// Clients that ask for a token the platform does not give and then go: their
// connections are freed at once, and the platform's late answer still
// fills the cache.
TEST_F(RelayExposedTest, ClientsThatLeaveWhileThePlatformIsSilentFreeTheirConnections) {
  StartRelay();
  platform_.Hold(kAppB);
  {
    std::vector<std::unique_ptr<RawConnection>> leaving;
    for (int i = 0; i < kPerAddressLimit; ++i) {
      leaving.push_back(std::make_unique<RawConnection>(relay_.Port(), "127.0.0.5"));
      ASSERT_TRUE(leaving.back()->Send(Closing(kAppB)));
    }
    ASSERT_TRUE(platform_.WaitForCalls(kAppB, 1));
    EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");  // the relay has read them all
  }
  // Their address is served again as soon as the relay has seen them go;
  // until then a new connection from it finds no room and is closed unanswered.
  std::string served;
  for (int attempt = 0; attempt < 50 && served.empty(); ++attempt) {
    RawConnection again(relay_.Port(), "127.0.0.5");
    again.Send(Closing(kAppC));
    served = ParseOrdered(OnlyResponse(again).body).value("access_token", "");
    if (served.empty()) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(served, "token-" + std::string(kAppC) + "-1");

  platform_.Release(kAppB);
  ASSERT_TRUE(platform_.WaitForCalls(kAppB, 1));
  std::string cached;
  for (int attempt = 0; attempt < 50 && cached.empty(); ++attempt) {
    cached = AskToken(kAppB);
    if (cached.empty()) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(cached, "token-" + std::string(kAppB) + "-1");
  EXPECT_EQ(platform_.Calls(kAppB), 1);
}

// Requests waiting on a silent platform are bounded per AppId: one more is
// answered 503 at once, in the relay's JSON, and costs no platform call.
TEST_F(RelayExposedTest, BeyondTheRequestsThatMayWaitForOneAppIdTheAnswerIs503AtOnce) {
  constexpr int kWaitingPerAppId = 256;
  StartRelay();
  platform_.Hold(kAppB);
  std::vector<std::unique_ptr<RawConnection>> waiting;
  for (int i = 0; i < kWaitingPerAppId; ++i) {
    // Across addresses, so that no address reaches its own limit.
    waiting.push_back(std::make_unique<RawConnection>(relay_.Port(), "127.0.3." + std::to_string(1 + i % 4)));
    ASSERT_TRUE(waiting.back()->Send(Closing(kAppB)));
  }
  ASSERT_TRUE(platform_.WaitForCalls(kAppB, 1));
  EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");  // the relay has read them all
  EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");

  const RawResponse busy = AskFrom("127.0.3.9", kAppB, std::string(kSecret) + "2");
  EXPECT_EQ(busy.head.rfind("HTTP/1.1 503 ", 0), 0u) << busy.head;
  EXPECT_EQ(ParseOrdered(busy.body).value("errcode", 0), -1) << busy.body;
  EXPECT_EQ(platform_.Calls(kAppB), 1);
  // Another account is not held up.
  EXPECT_EQ(AskToken(kAppC), "token-" + std::string(kAppC) + "-1");

  platform_.Release(kAppB);
  for (auto& connection : waiting) {
    EXPECT_NE(OnlyResponse(*connection).body.find("token-" + std::string(kAppB) + "-1"), std::string::npos);
  }
}

// Rotating AppSecrets: at most 30 different ones a minute per AppId, and
// per client address, reach the platform; the rest are refused at once with
// 429, while the right AppSecret's cached token is still served.
TEST_F(RelayExposedTest, RotatingSecretsReachThePlatformAtMostThirtyTimesAMinute) {
  StartRelay();
  ASSERT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");
  struct Case {
    const char* what;
    std::string secret;                   // the guesses' prefix
    std::string address;                  // of every guess
    std::function<std::string(int)> app;  // the AppId of guess i
  };
  const Case cases[] = {
      {"one AppId from many addresses", "wrong-a", "", [](int) { return std::string(kAppA); }},
      {"many AppIds from one address", "wrong-b", "127.0.4.1",
       [](int i) {
         char app[19];
         std::snprintf(app, sizeof app, "wx%016x", 0x1000 + i);
         return std::string(app);
       }},
  };
  constexpr int kGuesses = 45;
  for (const Case& c : cases) {
    int refused = 0;
    int tooMany = 0;
    for (int i = 0; i < kGuesses; ++i) {
      const std::string address = c.address.empty() ? "127.0.5." + std::to_string(1 + i) : c.address;
      const RawResponse answer = AskFrom(address, c.app(i), c.secret + std::to_string(i));
      const int errcode = ParseOrdered(answer.body).value("errcode", 0);
      if (answer.head.rfind("HTTP/1.1 200 ", 0) == 0 && errcode == 40125) ++refused;
      if (answer.head.rfind("HTTP/1.1 429 ", 0) == 0 && errcode == -1) ++tooMany;
    }
    EXPECT_EQ(refused, kNewSecretsPerMinute) << c.what;
    EXPECT_EQ(tooMany, kGuesses - kNewSecretsPerMinute) << c.what;
    int calls = 0;
    for (int i = 0; i < kGuesses; ++i) calls += platform_.CallsWithSecret(c.secret + std::to_string(i));
    EXPECT_EQ(calls, kNewSecretsPerMinute) << c.what;
  }
  // A refused secret asked again is answered from memory, not refused for the count.
  EXPECT_EQ(ParseOrdered(AskFrom("127.0.5.1", kAppA, "wrong-a0").body).value("errcode", 0), 40125);
  // The right secret keeps its cached token, from any address.
  EXPECT_EQ(AskToken(kAppA), "token-" + std::string(kAppA) + "-1");
  EXPECT_EQ(platform_.CallsWithSecret(kSecret), 1);
  // Another address asking for another AppId is not limited by either.
  EXPECT_EQ(ParseOrdered(AskFrom("127.0.4.2", kAppC, kSecret).body).value("access_token", ""),
            "token-" + std::string(kAppC) + "-1");
}

// One address behind a NAT at its limit: the connection idle longest before
// a byte of its request makes room, never one whose request is under way.
TEST_F(RelayExposedTest, AnAddressAtItsLimitGivesUpAnIdleConnectionNeverOneMidRequest) {
  StartRelay();
  const std::string head = Closing(kAppA);
  RawConnection midRequest(relay_.Port(), "127.0.0.4");  // the oldest, its head half sent
  ASSERT_TRUE(midRequest.Send(head.substr(0, 20)));
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 1; i < kPerAddressLimit; ++i) {
    idle.push_back(std::make_unique<RawConnection>(relay_.Port(), "127.0.0.4"));
    ASSERT_TRUE(idle.back()->Connected());
  }
  RawConnection newcomer(relay_.Port(), "127.0.0.4");
  ASSERT_TRUE(newcomer.Send(head));
  EXPECT_NE(OnlyResponse(newcomer).body.find("token-" + std::string(kAppA)), std::string::npos);
  EXPECT_TRUE(idle.front()->ClosedByPeer(5s));
  ASSERT_TRUE(midRequest.Send(head.substr(20)));
  EXPECT_NE(OnlyResponse(midRequest).body.find("token-" + std::string(kAppA)), std::string::npos);

  // With every connection of the address mid-request, the new one is refused.
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (std::size_t i = 1; i < idle.size(); ++i) ASSERT_TRUE(idle[i]->Send(head.substr(0, 20)));
  for (std::size_t open = idle.size() - 1; open < kPerAddressLimit; ++open) {
    busy.push_back(std::make_unique<RawConnection>(relay_.Port(), "127.0.0.4"));
    ASSERT_TRUE(busy.back()->Send(head.substr(0, 20)));
  }
  EXPECT_EQ(AskToken(kAppC), "token-" + std::string(kAppC) + "-1");  // the relay has read them
  RawConnection refused(relay_.Port(), "127.0.0.4");
  refused.Send(head);
  EXPECT_EQ(refused.ReadUntilClosed(), "");
  EXPECT_TRUE(refused.PeerClosed());
  EXPECT_TRUE(idle[1]->Send(head.substr(20)));
  EXPECT_NE(OnlyResponse(*idle[1]).body.find("token-" + std::string(kAppA)), std::string::npos);
}

// A relay serving HTTPS with a throwaway CA, in front of a FakePlatform.
class RelayExposedTlsTest : public ::testing::Test {
 protected:
  void StartRelay(std::vector<std::string> extra = {}) {
    const pki::Pem ca = pki::MakeCa("relay exposed CA");
    const pki::Pem cert = pki::MakeServerCert(ca, {"127.0.0.1"});
    caFile_ = folder_.File("ca.pem", ca.cert);
    std::vector<std::string> args{"--upstream", platform_.BaseUrl(),
                                  "--cert",     folder_.File("cert.pem", cert.cert),
                                  "--key",      folder_.File("key.pem", cert.key)};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(relay_.Start(args)) << relay_.Error();
    hello_ = MakeClientHello();
    ASSERT_FALSE(hello_.empty());
    client_.reset(SSL_CTX_new(TLS_client_method()));
    ASSERT_TRUE(client_);
    SSL_CTX_set_verify(client_.get(), SSL_VERIFY_PEER, nullptr);
    ASSERT_EQ(SSL_CTX_load_verify_locations(client_.get(), caFile_.c_str(), nullptr), 1);
  }

  bool HealthyServed() {
    HttpOptions options;
    options.caFile = caFile_;
    const HttpReply reply =
        HttpGet(relay_.BaseUrl() + "/gettoken.asp?APPID=" + kAppA + "&APPSECRET=" + kSecret, options);
    return ParseOrdered(reply.body).value("access_token", "") == "token-" + std::string(kAppA) + "-1";
  }

  // A connection from `address` that sends the ClientHello and then nothing;
  // true when the relay answered with its first flight.
  std::unique_ptr<RawConnection> Replay(const std::string& address, bool& answered) {
    auto connection = std::make_unique<RawConnection>(relay_.Port(), address);
    connection->Send(hello_);
    answered = !connection->ReadSome(3s).empty();
    return connection;
  }

  TempDir folder_;
  FakePlatform platform_;
  RelayProcess relay_;
  std::string caFile_;
  std::string hello_;
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> client_{nullptr, SSL_CTX_free};
};

// A replayed ClientHello costs the attacker nothing: from one address, new
// handshakes beyond the rate (--handshake-rate 5: a burst of 20, then 5 a
// second) are never answered, and are held until their deadline rather
// than closed at once, so that the attacker cannot come back at once;
// other addresses are served meanwhile.
TEST_F(RelayExposedTlsTest, AReplayedHelloIsAnsweredOnlyWithinItsAddresssRate) {
  StartRelay({"--handshake-rate", "5"});
  constexpr int kReplays = 60;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<RawConnection>> replays;
  for (int i = 0; i < kReplays; ++i) {
    replays.push_back(std::make_unique<RawConnection>(relay_.Port(), "127.0.6.1"));
    ASSERT_TRUE(replays.back()->Send(hello_)) << i;
  }
  EXPECT_TRUE(HealthyServed());
  std::this_thread::sleep_for(500ms);  // the answers that come, have come
  std::vector<RawConnection*> unanswered;
  for (auto& replay : replays) {
    if (replay->ReadSome(50ms).empty()) unanswered.push_back(replay.get());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int answered = kReplays - static_cast<int>(unanswered.size());
  EXPECT_GE(answered, 20);
  EXPECT_LE(answered, 20 + static_cast<int>(5 * seconds) + 1) << seconds << " s";
  ASSERT_FALSE(unanswered.empty());
  EXPECT_FALSE(unanswered.front()->PeerClosed());
  EXPECT_EQ(unanswered.front()->ReadUntilClosed(7s), "");  // closed at its deadline, unanswered
  EXPECT_TRUE(unanswered.front()->PeerClosed());
}

// A healthy client between the relay's flight and its own answer is never
// closed to make room for more handshakes of its address: the newcomer
// waits its turn instead.
TEST_F(RelayExposedTlsTest, AClientMidHandshakeIsNotClosedForNewHandshakesOfItsAddress) {
  StartRelay();
  ::signal(SIGPIPE, SIG_IGN);  // a write to a connection the relay closed fails instead
  const int fd = ConnectToLoopback(relay_.Port(), "127.0.7.1");
  ASSERT_GE(fd, 0);
  const timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::unique_ptr<SSL, void (*)(SSL*)> ssl(SSL_new(client_.get()), SSL_free);
  SSL_set1_host(ssl.get(), "127.0.0.1");
  // The hello goes out; the answer is left unread for now (read from an empty pipe).
  int empty[2];
  ASSERT_EQ(::pipe2(empty, O_NONBLOCK | O_CLOEXEC), 0);
  SSL_set_wfd(ssl.get(), fd);
  SSL_set_rfd(ssl.get(), empty[0]);
  ASSERT_EQ(SSL_connect(ssl.get()), -1);
  ASSERT_EQ(SSL_get_error(ssl.get(), -1), SSL_ERROR_WANT_READ);
  pollfd flight{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&flight, 1, 3000), 1);  // the relay's answer has come: mid-handshake

  std::vector<std::unique_ptr<RawConnection>> others;
  for (int i = 1; i < kHandshakesPerAddress; ++i) {
    bool answered = false;
    others.push_back(Replay("127.0.7.1", answered));
    ASSERT_TRUE(answered) << i;
  }
  // One more than the address may have: before, it closed the oldest.
  auto newcomer = std::make_unique<RawConnection>(relay_.Port(), "127.0.7.1");
  ASSERT_TRUE(newcomer->Send(hello_));
  std::this_thread::sleep_for(300ms);  // what the relay does with it, it has done

  SSL_set_rfd(ssl.get(), fd);
  ::close(empty[0]);
  ::close(empty[1]);
  ASSERT_EQ(SSL_connect(ssl.get()), 1);
  const std::string request = Closing(kAppA);
  ASSERT_EQ(SSL_write(ssl.get(), request.data(), static_cast<int>(request.size())),
            static_cast<int>(request.size()));
  std::string reply;
  char buffer[4096];
  for (int n; (n = SSL_read(ssl.get(), buffer, sizeof buffer)) > 0;) reply.append(buffer, n);
  EXPECT_NE(reply.find("token-" + std::string(kAppA) + "-1"), std::string::npos) << reply;
  ssl.reset();
  ::close(fd);

  // The newcomer's turn came when the healthy handshake ended.
  EXPECT_NE(newcomer->ReadSome(3s), "");
  EXPECT_FALSE(others.front()->ClosedByPeer(0ms));
}

}  // namespace
}  // namespace tplpush::test
