// "测试连接" as data: each outcome of the relay's token and the platform's
// template list, against the sandbox platform and the relay.
#include "account/connection_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/platform_fixture.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// The sandbox's account, besides its AppId and AppSecret.
constexpr char kAccount[] = R"(
"followers": ["oF1"],
"templates": [{"template_id": "TPL-ONE", "title": "购买成功通知"},
              {"template_id": "TPL-TWO", "title": "发货通知"}])";

// Decodes a result line with text::GbkToUtf8 so it can be searched for the UTF-8 literals in this
// file and checked for the secret.
std::string Utf8(const Text& text) { return text::GbkToUtf8(text); }

class ConnectionCheckTest : public test::PlatformTest {
 protected:
  static void SetUpTestSuite() {
    // Runs once for the suite, so every test here shares one sandbox whose account is kAccount;
    // the cases below also use strictRelay_ and *deadRelay_.
    StartPlatform(test::PlatformSetup().Account(kAccount).StrictTwin().DeadRelay());
  }

  // Builds an input that passes both checks: the relay, the platform address with its CA file, and
  // the sandbox's own AppId and AppSecret. Each case edits one field of a fresh copy, so its
  // outcomes come from that change alone.
  static ConnectionCheckInput Good() {
    ConnectionCheckInput input;
    input.servers.relay = relay_->BaseUrl();
    input.servers.api = sandbox_->BaseUrl();
    input.servers.caFile = sandbox_->CaFile();
    input.appId = kAppId;
    input.appSecret = kAppSecret;
    return input;
  }
};

TEST_F(ConnectionCheckTest, EachOutcomeIsNamedInChinese) {
  // A case names what it changes and both outcomes. When the relay gets no token, the platform's
  // outcome is kNoToken because no list can be read; the certificate and unreachable-platform
  // cases keep the relay at kOk. The expected fragments are built only when the loop calls them,
  // from the running servers' addresses.
  struct Case {
    const char* name;
    std::function<void(ConnectionCheckInput&)> change;
    CheckOutcome relay;
    CheckOutcome platform;
    std::function<std::string()> relaySays;     // UTF-8, a part of the relay's line
    std::function<std::string()> platformSays;  // UTF-8, a part of the platform's line
  } cases[] = {
      {"everything works", [](ConnectionCheckInput&) {}, CheckOutcome::kOk, CheckOutcome::kOk,
       [] { return "中转服务器：正常，已取得token（" + relay_->BaseUrl() + "）"; },
       [] { return "平台接口：正常，模板列表有 2 个模板（" + sandbox_->BaseUrl() + "）"; }},
      {"relay not reachable", [](ConnectionCheckInput& in) { in.servers.relay = *deadRelay_; },
       CheckOutcome::kUnreachable, CheckOutcome::kNoToken,
       [] { return "中转服务器：无法连接 " + *deadRelay_ + "。请确认 tplpush-relay 正在运行"; },
       [] { return std::string("但没有token，未能读取模板列表"); }},
      {"AppSecret refused", [](ConnectionCheckInput& in) { in.appSecret = "not the secret"; },
       CheckOutcome::kSecretRefused, CheckOutcome::kNoToken,
       [] { return std::string("中转服务器：可以连接，但平台拒绝了AppSecret(40125)"); },
       [] { return "平台接口：可以连接（" + sandbox_->BaseUrl() + "）"; }},
      {"AppId refused", [](ConnectionCheckInput& in) { in.appId = "wx0000000000000000"; },
       CheckOutcome::kAppIdRefused, CheckOutcome::kNoToken,
       [] { return std::string("平台不认这个AppId(40013)"); },
       [] { return std::string("未能读取模板列表"); }},
      {"IP not whitelisted", [](ConnectionCheckInput& in) { in.servers.relay = strictRelay_->BaseUrl(); },
       CheckOutcome::kNotWhitelisted, CheckOutcome::kNoToken,
       [] { return std::string("平台看到的IP 127.0.0.1 不在公众号的IP白名单中(40164)"); },
       [] { return std::string("未能读取模板列表"); }},
      {"platform certificate not trusted", [](ConnectionCheckInput& in) { in.servers.caFile.clear(); },
       CheckOutcome::kOk, CheckOutcome::kCertificate, [] { return std::string("中转服务器：正常"); },
       [] {
         return "平台接口：证书不受信任（" + sandbox_->BaseUrl() + "）。请在“额外CA证书”中选择签发它的CA";
       }},
      {"platform not reachable", [](ConnectionCheckInput& in) { in.servers.api = *deadRelay_; },
       CheckOutcome::kOk, CheckOutcome::kUnreachable, [] { return std::string("中转服务器：正常"); },
       [] { return "平台接口：无法连接 " + *deadRelay_; }},
      {"not an address", [](ConnectionCheckInput& in) { in.servers.relay = "ftp://127.0.0.1:1"; },
       CheckOutcome::kBadAddress, CheckOutcome::kNoToken, [] { return std::string("中转服务器：地址无效"); },
       [] { return std::string("未能读取模板列表"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionCheckInput input = Good();
    c.change(input);
    // One call checks both sides; the loop then compares outcomes first and texts after.
    const ConnectionCheck check = CheckConnection(input);
    EXPECT_EQ(check.relay.outcome, c.relay);
    EXPECT_EQ(check.platform.outcome, c.platform);
    const std::string relayLine = Utf8(check.relay.text);
    const std::string platformLine = Utf8(check.platform.text);
    // The expected text is only a fragment, so find is used, and a failure prints the whole line.
    // For the refused AppSecret, the platform line still says it could connect.
    EXPECT_NE(relayLine.find(c.relaySays()), std::string::npos) << relayLine;
    EXPECT_NE(platformLine.find(c.platformSays()), std::string::npos) << platformLine;
    // ConnectionCheckText must be exactly the relay line, one newline, then the platform line.
    EXPECT_EQ(Utf8(ConnectionCheckText(check)), relayLine + "\n" + platformLine);
    // Neither line ever shows the secret or a token.
    for (const std::string& line : {relayLine, platformLine}) {
      EXPECT_EQ(line.find(kAppSecret), std::string::npos);
      EXPECT_EQ(line.find("access_token"), std::string::npos);
    }
  }
}

// seenIp is the address the platform reported when strictRelay_ was refused for the whitelist,
// here 127.0.0.1. With the good input it stays empty, and templates counts the two entries of
// kAccount.
TEST_F(ConnectionCheckTest, NamesTheAddressThePlatformSaw) {
  ConnectionCheckInput input = Good();
  input.servers.relay = strictRelay_->BaseUrl();
  EXPECT_EQ(CheckConnection(input).seenIp, "127.0.0.1");
  EXPECT_EQ(CheckConnection(Good()).seenIp, "");
  EXPECT_EQ(CheckConnection(Good()).templates, 2);
}

}  // namespace
}  // namespace tplpush::account
