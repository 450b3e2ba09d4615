// The administrator's texts for platform errcodes and for requests that got
// no reply, and the token report in the relay's address.
#include "account/failure_text.h"

#include <gtest/gtest.h>

#include <string>

#include "account/call_check.h"
#include "account/endpoints.h"
#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

using http::RequestFailure;

// The functions under test take and return GBK Text. Converting back to UTF-8 lets the expected
// strings here be written as UTF-8 literals.
std::string Shown(const Text& text) { return text::GbkToUtf8(text); }

// Known errcodes get fixed words that end in the errcode in parentheses. Some use a piece of
// errmsg: 40164 names the IPv4 address when errmsg has one, and 47003 names the data.keyword2 or
// touser field it complains of. Without that piece, both fall back to general words. Errcodes with
// no words of their own, such as 45047 and -1, show the raw errmsg after the code.
TEST(FailureText, EachKnownErrcodeHasItsOwnWords) {
  struct Case {
    long errcode;
    const char* errmsg;
    const char* shown;
  } cases[] = {
      {40001, "invalid credential, access_token is invalid or not latest rid: 1-2-3",
       "token无效，请更新token(40001)"},
      {40014, "invalid access_token rid: 1-2-3", "token不合法，请更新token(40014)"},
      {42001, "access_token expired rid: 1-2-3", "token已过期，请更新token(42001)"},
      {41001, "access_token missing rid: 1-2-3", "缺少token，请更新token(41001)"},
      {40013, "invalid appid rid: 1-2-3", "AppId错误，请检查(40013)"},
      {40125, "invalid appsecret rid: 1-2-3", "AppSecret错误，请检查(40125)"},
      {40164, "invalid ip 203.0.113.9 ipv6 ::ffff:203.0.113.9, not in whitelist rid: 1-2-3",
       "服务器IP 203.0.113.9 不在IP白名单中(40164)"},
      {40164, "not in whitelist", "服务器IP不在IP白名单中(40164)"},
      {40003, "invalid openid rid: 1-2-3", "openid不属于本公众号(40003)"},
      {43004, "require subscribe rid: 1-2-3", "该粉丝已取消关注(43004)"},
      {40037, "invalid template_id rid: 1-2-3", "模板ID无效(40037)"},
      {47003, "argument invalid! data.keyword2.value is empty rid: 1-2-3", "字段keyword2不合规(47003)"},
      {47003, "argument invalid! touser invalid rid: 1-2-3", "字段touser不合规(47003)"},
      {47003, "argument invalid!", "模板字段不合规(47003)"},
      {45009, "reach max api daily quota limit rid: 1-2-3", "今日发送次数已用完(45009)"},
      {45047, "out of response count limit rid: 1-2-3",
       "错误(45047)：out of response count limit rid: 1-2-3"},
      {-1, "system error", "错误(-1)：system error"},
  };
  for (const Case& tc : cases) {
    // errmsg goes in as GBK, as the tool's Text is. The errcode is streamed so that a failure
    // names its case.
    EXPECT_EQ(Shown(DescribePlatformError(tc.errcode, text::Utf8ToGbk(tc.errmsg))), tc.shown) << tc.errcode;
  }
}

// A list's cell has room for a few characters and the errcode.
TEST(FailureText, ShortFormsNameTheErrcode) {
  // An unknown errcode's short form carries no errmsg, unlike the long form: only a general word
  // and the code.
  const struct {
    long errcode;
    const char* shown;
  } cases[] = {
      {43004, "已取消关注(43004)"}, {40003, "openid无效(40003)"},
      {40037, "模板ID无效(40037)"}, {47003, "字段不合规(47003)"},
      {45009, "额度已用完(45009)"}, {40001, "token无效(40001)"},
      {45047, "错误(45047)"},       {-1, "错误(-1)"},
  };
  for (const auto& tc : cases) EXPECT_EQ(Shown(ShortPlatformError(tc.errcode)), tc.shown) << tc.errcode;
}

TEST(FailureText, RefusedTokenErrcodes) {
  // Only these three count as a refused token. 41001 also tells the user to update the token in
  // its long text, but it is not one of them.
  for (long errcode : {40001L, 40014L, 42001L}) EXPECT_TRUE(IsTokenRefused(errcode)) << errcode;
  for (long errcode : {0L, 40013L, 40125L, 41001L, 43004L, 45009L})
    EXPECT_FALSE(IsTokenRefused(errcode)) << errcode;
}

// Queries carry the AppSecret or the token, so only scheme, host and port
// are ever shown.
TEST(FailureText, NoReplyNamesOnlyTheAddress) {
  struct Case {
    const char* url;
    RequestFailure failure;
    const char* detail;
    const char* shown;
  } cases[] = {
      {"http://127.0.0.1:8765/gettoken.asp?APPID=wx1&APPSECRET=s3cr3t", RequestFailure::kUnreachable, "",
       "无法连接服务器：http://127.0.0.1:8765"},
      {"https://api.example.org/cgi-bin/user/get?access_token=TOKEN", RequestFailure::kCertificate, "",
       "服务器证书未通过验证：https://api.example.org"},
      {"https://api.example.org:8443/cgi-bin/message/template/send?access_token=TOKEN",
       RequestFailure::kTimedOut, "712 服务器未响应!",
       "服务器超时未应答：https://api.example.org:8443（712 服务器未响应!）"},
      {"https://user:pw@api.example.org/x?access_token=TOKEN", RequestFailure::kBroken, "",
       "服务器无应答：https://api.example.org"},
      {"ftp://host/x?access_token=TOKEN", RequestFailure::kBadUrl, "701 解析URL地址失败!",
       "服务器地址无效：ftp://host（701 解析URL地址失败!）"},
      {"https://api.example.org?access_token=TOKEN", RequestFailure::kSetup, "",
       "请求未能发出：https://api.example.org"},
  };
  // Each shown text is checked both for its exact wording and for holding neither the token nor
  // the secret. A user and password written before the host are dropped as well.
  for (const Case& tc : cases) {
    // A non-empty detail is added after the address in full-width parentheses, as in the timed-out
    // case.
    const Text shown = DescribeNoReply(tc.url, tc.failure, text::Utf8ToGbk(tc.detail));
    EXPECT_EQ(Shown(shown), tc.shown) << tc.url;
    EXPECT_EQ(shown.find("TOKEN"), Text::npos);
    EXPECT_EQ(shown.find("s3cr3t"), Text::npos);
  }
  // A reply that came but was not usable is shown with the same trimmed address, followed by the
  // status it gave.
  EXPECT_EQ(Shown(DescribeUnexpectedReply("http://127.0.0.1:8765/gettoken.asp?APPSECRET=s3cr3t", "502")),
            "服务器应答异常：http://127.0.0.1:8765（502）");
}

// A request that failed: HttpFetch's numbered text says which step failed;
// an HTTP status (a head whose body never came, HttpFetchObject's code) is
// left out, since no answer came.
TEST(FailureText, ACallWithoutAnswerNeverShowsAStatus) {
  struct Case {
    RequestFailure failure;
    const char* status;
    const char* shown;
  } cases[] = {
      {RequestFailure::kTimedOut, "200 OK", "服务器超时未应答：http://127.0.0.1:19202"},
      {RequestFailure::kTimedOut, "200", "服务器超时未应答：http://127.0.0.1:19202"},
      {RequestFailure::kBroken, "502 Bad Gateway", "服务器无应答：http://127.0.0.1:19202"},
      {RequestFailure::kBroken, "0", "服务器无应答：http://127.0.0.1:19202"},
      {RequestFailure::kUnreachable, "", "无法连接服务器：http://127.0.0.1:19202"},
      {RequestFailure::kTimedOut, "712 服务器未响应!",
       "服务器超时未应答：http://127.0.0.1:19202（712 服务器未响应!）"},
      {RequestFailure::kUnreachable, "711 发送请求失败!",
       "无法连接服务器：http://127.0.0.1:19202（711 发送请求失败!）"},
      {RequestFailure::kCertificate, "忽略错误/证书错误  失败！",
       "服务器证书未通过验证：http://127.0.0.1:19202（忽略错误/证书错误  失败！）"},
  };
  // An empty document: a call that got no answer has no body for CheckCall to read.
  const json::JsonDocument none;
  for (const Case& tc : cases) {
    const CallOutcome outcome{tc.failure, text::Utf8ToGbk(tc.status)};
    // Whatever the status text, the wording follows the RequestFailure. Status-like texts such as
    // "200 OK", "502 Bad Gateway" and "0" are dropped, while the numbered step texts and the
    // certificate text are kept in parentheses.
    const auto failure =
        CheckCall("http://127.0.0.1:19202/cgi-bin/user/get?access_token=T", outcome, false, none);
    ASSERT_TRUE(failure.has_value()) << tc.status;
    EXPECT_EQ(Shown(failure->text), tc.shown) << tc.status;
    // No answer means no platform errcode, so it stays 0.
    EXPECT_EQ(failure->errcode, 0);
  }
}

TEST(TokenUrl, ReportsARefusedTokenOnlyWhenThereIsOne) {
  // Without a fourth argument no invalid_token parameter appears, and the base's trailing slash is
  // not doubled. With one, the refused token is appended as invalid_token after APPSECRET.
  EXPECT_EQ(TokenUrl("http://relay:1/", "wx1", "s"), "http://relay:1/gettoken.asp?APPID=wx1&APPSECRET=s");
  EXPECT_EQ(TokenUrl("http://relay:1", "wx1", "s", "76_old"),
            "http://relay:1/gettoken.asp?APPID=wx1&APPSECRET=s&invalid_token=76_old");
}

}  // namespace
}  // namespace tplpush::account
