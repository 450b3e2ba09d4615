#include "account/endpoints.h"

#include <gtest/gtest.h>

namespace tplpush::account {
namespace {

TEST(Endpoints, ValuesAreAppendedAsTyped) {
  struct Case {
    Text got, want;
  } cases[] = {
      {TokenUrl("http://relay:8765", "wx01", "s3cr3t"),
       "http://relay:8765/gettoken.asp?APPID=wx01&APPSECRET=s3cr3t"},
      // '&' and spaces are not encoded: the relay gets exactly what was typed.
      {TokenUrl("http://relay", "a&b c", "x y&z"), "http://relay/gettoken.asp?APPID=a&b c&APPSECRET=x y&z"},
      {FollowerListUrl("https://api.example", "TOK"), "https://api.example/cgi-bin/user/get?access_token=TOK"},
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
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Endpoints, DefaultsPointAtThePlatformAndTheLocalRelay) {
  Servers s;
  EXPECT_EQ(s.api, "https://api.weixin.qq.com");
  EXPECT_EQ(s.relay, "http://127.0.0.1:8765");
  EXPECT_EQ(s.caFile, "");
}

}  // namespace
}  // namespace tplpush::account
