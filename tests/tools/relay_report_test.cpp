// A client reports the token the platform refused ("&invalid_token="):
// tplpush-relay in front of tplpush-sandbox.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sandbox_fixture.h"
#include "tests/tools/tool_test_util.h"

namespace tplpush::test {
namespace {

class RelayReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.StartTls()) << sandbox_.Error();
    ASSERT_TRUE(relay_.Start({"--upstream", sandbox_.BaseUrl(), "--ca", sandbox_.CaFile()}))
        << relay_.Error();
  }

  // An empty report adds no invalid_token parameter at all, so Ask(secret) and Ask(secret, "")
  // send the same URL.
  nlohmann::ordered_json Ask(const std::string& secret, const std::string& report = {}) const {
    std::string url = relay_.BaseUrl() + "/gettoken.asp?APPID=" + sandbox_.AppId() + "&APPSECRET=" + secret;
    if (!report.empty()) url += "&invalid_token=" + report;
    return ParseOrdered(HttpGet(url).body);
  }
  std::string AskToken(const std::string& report = {}) const {
    return Ask(sandbox_.AppSecret(), report).value("access_token", "");
  }

  // stable_token calls the relay made with the account's real AppSecret.
  int CallsWithTheRightSecret() const {
    int calls = 0;
    // Counts only stable_token bodies with the exact "secret":"<AppSecret>" field. The closing
    // quote is part of the match, so a longer secret such as AppSecret + "0" is not counted.
    for (const auto& call : sandbox_.Requests("/cgi-bin/stable_token")) {
      const std::string field = R"("secret":")" + sandbox_.AppSecret() + '"';
      if (call.value("body", "").find(field) != std::string::npos) ++calls;
    }
    return calls;
  }

  // Makes the sandbox drop the token in force. Only an HTTP 200 counts as success.
  bool InvalidateToken() const {
    return HttpPost(sandbox_.BaseUrl() + "/sandbox/invalidate_token", "", sandbox_.ClientOptions()).status ==
           200;
  }

  // Any errcode in the user/get reply counts as a dead token.
  bool TokenWorks(const std::string& token) const {
    const HttpReply reply =
        HttpGet(sandbox_.BaseUrl() + "/cgi-bin/user/get?access_token=" + token, sandbox_.ClientOptions());
    return !ParseOrdered(reply.body).contains("errcode");
  }

  SandboxProcess sandbox_;
  RelayProcess relay_;
};

TEST_F(RelayReportTest, TheCachedTokenReportedDeadIsReplacedByTheOneInForce) {
  const std::string first = AskToken();
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(InvalidateToken());
  EXPECT_FALSE(TokenWorks(first));
  EXPECT_EQ(AskToken(), first);  // unreported, the cached token stays
  EXPECT_EQ(CallsWithTheRightSecret(), 1);

  // Reporting the cached token as dead triggers the second stable_token call. The relay then
  // caches and serves the new token.
  const std::string second = AskToken(first);
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_TRUE(TokenWorks(second));
  EXPECT_EQ(CallsWithTheRightSecret(), 2);
  EXPECT_EQ(AskToken(), second);
  EXPECT_EQ(AskToken(first), second);  // the old token reported again: no longer cached
  EXPECT_EQ(CallsWithTheRightSecret(), 2);
  // Every fetch, the refetch included, was sent with force_refresh false, so the relay never
  // forces a new token.
  for (const auto& call : sandbox_.Requests("/cgi-bin/stable_token")) {
    EXPECT_NE(call.value("body", "").find(R"("force_refresh":false)"), std::string::npos);
  }

  // Within a minute of the last drop, a report changes nothing.
  ASSERT_TRUE(InvalidateToken());
  EXPECT_EQ(AskToken(second), second);
  EXPECT_EQ(CallsWithTheRightSecret(), 2);
}

TEST_F(RelayReportTest, ForgedReportsChangeNothing) {
  const std::string token = AskToken();
  ASSERT_FALSE(token.empty());
  struct Case {
    const char* what;
    std::string secret;
    std::string report;
    int errcode;  // 0: the cached token comes back
  };
  // Only a report that equals the cached token and comes with the exact AppSecret may trigger a
  // refetch. Each case breaks one of these conditions and must leave the count at one.
  const Case cases[] = {
      {"another token", sandbox_.AppSecret(), "76_forged", 0},
      {"the token and a wrong secret", "wrong", token, 40125},
      {"the token and a longer secret", sandbox_.AppSecret() + "0", token, 40125},
      {"the token without a secret", "", token, 41004},
      {"an empty report", sandbox_.AppSecret(), "", 0},
  };
  for (const Case& c : cases) {
    const nlohmann::ordered_json reply = Ask(c.secret, c.report);
    if (c.errcode == 0) {
      EXPECT_EQ(reply.value("access_token", ""), token) << c.what;
    } else {
      EXPECT_EQ(reply.value("errcode", 0), c.errcode) << c.what;
      EXPECT_FALSE(reply.contains("access_token")) << c.what;
    }
    EXPECT_EQ(AskToken(), token) << c.what;
    EXPECT_EQ(CallsWithTheRightSecret(), 1) << c.what;
  }
  // Across all five cases the sandbox issued a single token, the one fetched first.
  EXPECT_EQ(sandbox_.Stats().value("tokens_issued", -1), 1);
}

}  // namespace
}  // namespace tplpush::test
