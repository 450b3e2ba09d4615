/*
 * Checks the builders of the relay's and the platform's request URLs, and the default server
 * addresses. Each builder joins a base address, a fixed path and query values. Each case compares
 * the built URL with the exact expected text, so any change in path, parameter order or encoding
 * fails. AppId and AppSecret go into the query as typed, while next_openid is percent-encoded so
 * that it stays a single query value.
 */
#include "account/endpoints.h"

#include <gtest/gtest.h>

namespace tplpush::account {
namespace {

// A base ending in a slash gets no second slash. Empty token and openid values still leave their
// parameter names in the query.
TEST(Endpoints, UrlsFromTheBaseAndTheValues) {
  struct Case {
    Text got, want;
  } cases[] = {
      {TokenUrl("http://relay:8765", "wx01", "s3cr3t"),
       "http://relay:8765/gettoken.asp?APPID=wx01&APPSECRET=s3cr3t"},
      // '&' and spaces are not encoded: the relay gets exactly what was typed.
      {TokenUrl("http://relay", "a&b c", "x y&z"), "http://relay/gettoken.asp?APPID=a&b c&APPSECRET=x y&z"},
      {FollowerListUrl("https://api.example", "TOK"),
       "https://api.example/cgi-bin/user/get?access_token=TOK"},
      {FollowerInfoUrl("https://api.example", "TOK", "o1"),
       "https://api.example/cgi-bin/user/info?access_token=TOK&openid=o1&lang=zh_CN"},
      {FollowerInfoUrl("https://api.example", "", ""),
       "https://api.example/cgi-bin/user/info?access_token=&openid=&lang=zh_CN"},
      {TemplateListUrl("https://api.example", "TOK"),
       "https://api.example/cgi-bin/template/get_all_private_template?access_token=TOK"},
      {SendTemplateMessageUrl("https://api.example", "TOK"),
       "https://api.example/cgi-bin/message/template/send?access_token=TOK"},
      // A base written with a trailing slash does not double it.
      {FollowerListUrl("https://api.example/", "T"), "https://api.example/cgi-bin/user/get?access_token=T"},
      // The platform's next_openid stays one value of the query whatever it holds.
      {FollowerListPageUrl("https://api.example", "T", "oSbx-AbC_09.~"),
       "https://api.example/cgi-bin/user/get?access_token=T&next_openid=oSbx-AbC_09.~"},
      {FollowerListPageUrl("https://api.example", "T", "o1&access_token=x#y"),
       "https://api.example/cgi-bin/user/get?access_token=T&next_openid=o1%26access_token%3Dx%23y"},
      {FollowerListPageUrl("https://api.example", "T", "o 1\r\n/?%"),
       "https://api.example/cgi-bin/user/get?access_token=T&next_openid=o%201%0D%0A%2F%3F%25"},
      {FollowerListPageUrl("https://api.example", "T", "\xD5\xC5"),
       "https://api.example/cgi-bin/user/get?access_token=T&next_openid=%D5%C5"},
  };
  // Cases are checked one by one, so one wrong URL does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Endpoints, DefaultsPointAtThePlatformAndTheLocalRelay) {
  // A default Servers points at the platform and at a relay on the local machine's port 8765, and
  // its caFile starts empty.
  Servers s;
  EXPECT_EQ(s.api, "https://api.weixin.qq.com");
  EXPECT_EQ(s.relay, "http://127.0.0.1:8765");
  EXPECT_EQ(s.caFile, "");
}

}  // namespace
}  // namespace tplpush::account
