// tplpush-relay run as a child process in front of tplpush-sandbox.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/loopback.h"
#include "tests/support/sandbox_fixture.h"
#include "tests/tools/tool_test_util.h"
#include "tools/pki/pki.h"

namespace tplpush::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A port on 127.0.0.1 that accepts connections (the kernel completes them)
// but never answers.
using SilentPort = LoopbackListener;

// Each test starts a TLS sandbox and a relay that trusts its CA. The relay's log goes into a
// temporary folder, so tests can read it after Stop.
class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.StartTls()) << sandbox_.Error();
    ASSERT_TRUE(relay_.Start({"--upstream", sandbox_.BaseUrl(), "--ca", sandbox_.CaFile()},
                             folder_.Path("relay.log")))
        << relay_.Error();
  }

  // Every relay reply, refusals included, must be a completed HTTP exchange with the JSON content
  // type. The body is parsed keeping key order, so dumps can be compared as strings.
  ordered_json AskRelay(const std::string& query) const {
    const HttpReply reply = HttpGet(relay_.BaseUrl() + "/gettoken.asp?" + query);
    EXPECT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; encoding=utf-8");
    return ParseOrdered(reply.body);
  }
  std::string Credentials(const std::string& secret) const {
    return "APPID=" + sandbox_.AppId() + "&APPSECRET=" + secret;
  }
  // A count of -1 means the stats lacked the field.
  int StableTokenCalls() const { return sandbox_.Stats().value("stable_token_calls", -1); }

  TempDir folder_;
  SandboxProcess sandbox_;
  RelayProcess relay_;
};

TEST_F(RelayTest, RelaysATokenAndServesItFromTheCacheWhileItLasts) {
  const ordered_json first = AskRelay(Credentials(sandbox_.AppSecret()));
  const std::string token = first.value("access_token", "");
  ASSERT_FALSE(token.empty()) << first.dump();
  // The first reply must hold exactly access_token and then expires_in 7200, with nothing else.
  EXPECT_EQ(first.dump(), R"({"access_token":")" + token + R"(","expires_in":7200})");
  EXPECT_EQ(token, sandbox_.FetchToken());

  const ordered_json second = AskRelay(Credentials(sandbox_.AppSecret()));
  EXPECT_EQ(second.value("access_token", ""), token);
  // A cached answer need not repeat 7200; it only has to stay above 7000.
  EXPECT_GT(second.value("expires_in", 0), 7000);
  // The same credentials percent-encoded are the same account.
  std::string encodedId = sandbox_.AppId();
  // Replaces the leading "wx" with its percent-encoded form, so the relay must decode the AppId
  // before it looks up the cache.
  encodedId.replace(0, 2, "%77%78");
  EXPECT_EQ(AskRelay("APPID=" + encodedId + "&APPSECRET=" + sandbox_.AppSecret()).value("access_token", ""),
            token);
  // Three asks make one stable_token call: the second and third asks came from the cache.
  EXPECT_EQ(StableTokenCalls(), 1);

  const json calls = sandbox_.Requests("/cgi-bin/stable_token");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["method"], "POST");
  // The relay posts JSON with fields in exactly this order and force_refresh false.
  EXPECT_EQ(calls[0]["body"], R"({"grant_type":"client_credential","appid":")" + sandbox_.AppId() +
                                  R"(","secret":")" + sandbox_.AppSecret() + R"(","force_refresh":false})");
}

TEST_F(RelayTest, AWrongSecretIsRefusedAndNeverGetsTheCachedToken) {
  const std::string token = AskRelay(Credentials(sandbox_.AppSecret())).value("access_token", "");
  ASSERT_FALSE(token.empty());
  // "%20" decodes to a single space. It is still passed to the platform and refused with 40125,
  // not reported as a missing value.
  for (const std::string& secret : {std::string("wrong"), sandbox_.AppSecret() + "0", std::string("%20")}) {
    const ordered_json refused = AskRelay(Credentials(secret));
    EXPECT_FALSE(refused.contains("access_token")) << secret;
    EXPECT_EQ(refused.value("errcode", 0), 40125) << secret;
    EXPECT_TRUE(IsPlatformMessage(refused.value("errmsg", ""), "invalid appsecret")) << refused.dump();
  }
  // One call for the token plus one for each of the three wrong secrets. A wrong secret is always
  // checked with the platform and never handed the cached token.
  EXPECT_EQ(StableTokenCalls(), 4);
  EXPECT_EQ(AskRelay(Credentials(sandbox_.AppSecret())).value("access_token", ""), token);
  EXPECT_EQ(StableTokenCalls(), 4);

  // The log names the AppId and never the AppSecret or the token.
  relay_.Stop();
  const std::string log = ReadBytes(folder_.Path("relay.log"));
  EXPECT_NE(log.find("appid=" + sandbox_.AppId()), std::string::npos) << log;
  EXPECT_EQ(log.find(sandbox_.AppSecret()), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos) << log;
  // The line count is pinned at five, so any added log line makes this fail.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
}

TEST_F(RelayTest, MissingValuesAndOverlongQueriesAreRefused) {
  struct Case {
    std::string query;
    int errcode;
  };
  // A missing or empty APPID gives 41002 even when APPSECRET is also absent, as the empty query
  // shows. 41004 comes only when APPID is present and APPSECRET is not.
  const Case cases[] = {
      {"APPSECRET=x", 41002},
      {"APPID=&APPSECRET=x", 41002},
      {"APPID=wx1", 41004},
      {"", 41002},
  };
  for (const Case& c : cases) EXPECT_EQ(AskRelay(c.query).value("errcode", 0), c.errcode) << c.query;

  // The prefix plus padding makes the query exactly 2048 characters; the next request has 2049.
  const std::string prefix = "APPID=wx1&APPSECRET=";
  const HttpReply atLimit =
      HttpGet(relay_.BaseUrl() + "/gettoken.asp?" + prefix + std::string(2048 - prefix.size(), 'a'));
  // At 2048 the request is passed on, and the sandbox refuses the unknown AppId wx1 with 40013.
  EXPECT_EQ(ParseOrdered(atLimit.body).value("errcode", 0), 40013);  // reached the platform
  const HttpReply tooLong =
      HttpGet(relay_.BaseUrl() + "/gettoken.asp?" + prefix + std::string(2049 - prefix.size(), 'a'));
  // One character more is refused by the relay itself with HTTP 414 and errcode -1. The count of 1
  // below comes from the 2048 case alone, so the platform was not called.
  EXPECT_EQ(tooLong.status, 414);
  EXPECT_EQ(ParseOrdered(tooLong.body).value("errcode", 0), -1);
  EXPECT_EQ(StableTokenCalls(), 1);

  // Nothing the relay serves takes a body.
  for (const std::string& head : {std::string("Content-Length: 3\r\n\r\nabc"),
                                  std::string("Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")}) {
    // halfClose false keeps the client's write side open. The relay must therefore answer the POST
    // with 413 without waiting for the end of input.
    const std::string response = RawExchange(relay_.Port(),
                                             "POST /gettoken.asp?" + Credentials(sandbox_.AppSecret()) +
                                                 " HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n" + head,
                                             /*halfClose=*/false);
    EXPECT_EQ(response.rfind("HTTP/1.1 413 ", 0), 0u) << response;
  }
  // Neither POST reached the platform, whether its body was sized or chunked.
  EXPECT_EQ(StableTokenCalls(), 1);
}

// An empty ip_whitelist refuses the loopback caller. The relay must hand the platform's two-field
// refusal through unchanged.
TEST(RelayUpstream, WhitelistRefusalPassesThroughUnchanged) {
  TempDir folder;
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start(
      {"--account", folder.File("a.json", R"({"appid":"wx1","secret":"s1","ip_whitelist":[]})")}))
      << sandbox.Error();
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--upstream", sandbox.BaseUrl()})) << relay.Error();
  const ordered_json reply =
      ParseOrdered(HttpGet(relay.BaseUrl() + "/gettoken.asp?APPID=wx1&APPSECRET=s1").body);
  ASSERT_TRUE(reply.is_object());
  EXPECT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply.value("errcode", 0), 40164);
  EXPECT_TRUE(IsPlatformMessage(reply.value("errmsg", ""),
                                "invalid ip 127.0.0.1 ipv6 ::ffff:127.0.0.1, not in whitelist"))
      << reply.dump();
}

// Each case starts its own relay against a failing upstream. The client gets errcode -1 with a
// fixed message, and the detail goes only to the log.
TEST(RelayUpstream, UnreachableUntrustedOrSilentUpstreamsGiveAnErrorReply) {
  SandboxProcess untrusted;
  ASSERT_TRUE(untrusted.StartTls()) << untrusted.Error();
  SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  TempDir folder;
  const std::string otherCa = folder.File("other-ca.pem", pki::MakeCa("another CA").cert);
  // A loopback port with nothing listening on it.
  const std::string closed = std::to_string(FreeLoopbackPort());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string errmsg;     // what the client reads: what failed, in words
    std::string logDetail;  // what the log adds
  };
  // The two certificate cases differ only by --ca. An extra CA that did not sign the sandbox's
  // certificate must not make that certificate trusted.
  const Case cases[] = {
      {"nothing listening",
       {"--upstream", "http://127.0.0.1:" + closed},
       "token service unreachable: no connection",
       "127.0.0.1 port " + closed},
      {"certificate not trusted",
       {"--upstream", untrusted.BaseUrl()},
       "token service unreachable: its certificate is not trusted",
       "SSL certificate problem"},
      {"extra CA not the signer",
       {"--upstream", untrusted.BaseUrl(), "--ca", otherCa},
       "token service unreachable: its certificate is not trusted",
       "SSL certificate problem"},
      {"no answer",
       {"--upstream", "http://127.0.0.1:" + std::to_string(silent.Port()), "--upstream-timeout-ms", "300"},
       "token service timed out",
       "timed out after"},
  };
  for (const Case& c : cases) {
    RelayProcess relay;
    ASSERT_TRUE(relay.Start(c.args, folder.Path("relay.log"))) << relay.Error();
    // The AppId is made up, since every upstream here fails before any account lookup.
    const HttpReply reply = HttpGet(relay.BaseUrl() + "/gettoken.asp?APPID=wx0123456789abcdef&APPSECRET=x");
    ASSERT_TRUE(reply.ok()) << c.what << ": " << reply.error;
    const ordered_json body = ParseOrdered(reply.body);
    EXPECT_EQ(body.value("errcode", 0), -1) << c.what;
    // Neither the platform's address nor the transfer library's wording.
    EXPECT_EQ(body.value("errmsg", ""), c.errmsg) << c.what << ": " << reply.body;
    // The relay must still exit with status 0 after the failed upstream calls.
    EXPECT_EQ(relay.Stop(), 0) << c.what;
    // The log is read after Stop, when this relay has finished with it.
    EXPECT_NE(ReadBytes(folder.Path("relay.log")).find(c.logDetail), std::string::npos) << c.what;
  }
  // The untrusted sandbox never saw a token call: both certificate cases failed before any request
  // was sent.
  EXPECT_EQ(untrusted.Stats().value("stable_token_calls", -1), 0);
}

TEST(RelayServer, ServesHttpsWithAGivenCertificate) {
  TempDir folder;
  const pki::Pem ca = pki::MakeCa("relay test CA");
  const pki::Pem cert = pki::MakeServerCert(ca, {"127.0.0.1"});
  SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.Start()) << sandbox.Error();
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--upstream", sandbox.BaseUrl(), "--cert", folder.File("cert.pem", cert.cert),
                           "--key", folder.File("key.pem", cert.key)}))
      << relay.Error();
  ASSERT_EQ(relay.BaseUrl().rfind("https://", 0), 0u);
  HttpOptions options;
  options.caFile = folder.File("ca.pem", ca.cert);
  const HttpReply reply = HttpGet(
      relay.BaseUrl() + "/gettoken.asp?APPID=" + sandbox.AppId() + "&APPSECRET=" + sandbox.AppSecret(),
      options);
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(ParseOrdered(reply.body).value("access_token", ""), sandbox.FetchToken());
}

// Usage mistakes expect exit status 2: a non-HTTP scheme, --cert without --key, a timeout of 0, a
// refusal memory of 0 or 60001, or a bad handshake rate. A --ca file that is missing or holds no
// certificate expects 1.
TEST(RelayCommandLine, HelpAndMistakes) {
  TempDir folder;
  ExpectCommandLines(
      "tplpush-relay",
      {"--listen", "--upstream", "--ca", "--cert", "--key", "--handshake-rate", "/gettoken.asp"},
      {
          {{"--upstream", "ftp://example.org"}, 2},
          {{"--cert", "a.pem"}, 2},
          {{"--upstream-timeout-ms", "0"}, 2},
          {{"--refusal-memory-ms", "0"}, 2},
          {{"--refusal-memory-ms", "60001"}, 2},
          {{"--handshake-rate", "0"}, 2},
          {{"--handshake-rate", "many"}, 2},
          {{"--listen", "127.0.0.1:0", "--ca", folder.Path("missing.pem")}, 1},
          {{"--listen", "127.0.0.1:0", "--ca", folder.File("empty.pem", "no certificates here")}, 1},
      },
      folder.Path("stderr.txt"));
}

}  // namespace
}  // namespace tplpush::test
