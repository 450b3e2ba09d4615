// The relay's request parts, its log line and the cache's handling of
// reported tokens, without a network.
#include <gtest/gtest.h>

#include "tools/relay/access_log.h"
#include "tools/relay/request_target.h"
#include "tools/relay/token_cache.h"

namespace tplpush::relay {
namespace {

using std::chrono::seconds;

TEST(RelayLog, OnlyAWellFormedAppIdIsLogged) {
  struct Case {
    std::string appId;
    std::string logged;
  };
  const Case cases[] = {
      {"wx0123456789abcdef", "wx0123456789abcdef"},
      {"wx0123456789ABCDEF", "wx0123456789ABCDEF"},
      {"wx0123456789abcde", "-"},
      {"wx0123456789abcdef0", "-"},
      {"wx0123456789abcdeg", "-"},
      {"WX0123456789abcdef", "-"},
      {"wx0123456789abcdef&APPSECRET=s", "-"},
      {"wx01234567\n9abcdef", "-"},
      {"", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoggedAppId(c.appId), c.logged) << c.appId;
  EXPECT_EQ(LogLine(0, "203.0.113.7", "wx0123456789abcdef", "token from cache"),
            "1970-01-01T00:00:00Z 203.0.113.7 appid=wx0123456789abcdef token from cache\n");
  EXPECT_EQ(LogLine(0, "", "secret", "refused: not found"),
            "1970-01-01T00:00:00Z - appid=- refused: not found\n");
}

TEST(RelayRequestTarget, PathQueryAndParameters) {
  struct Case {
    std::string target;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> params;
  };
  const Case cases[] = {
      {"/gettoken.asp?APPID=wx1&APPSECRET=s",
       "/gettoken.asp",
       "APPID=wx1&APPSECRET=s",
       {{"APPID", "wx1"}, {"APPSECRET", "s"}}},
      {"/gettoken%2Easp", "/gettoken.asp", "", {}},
      {"/a?x=%41%2b+b&&y&=z#frag", "/a", "x=%41%2b+b&&y&=z", {{"x", "A+ b"}, {"y", ""}, {"", "z"}}},
      {"/a?x=%zz%4&y=100%", "/a", "x=%zz%4&y=100%", {{"x", "%zz%4"}, {"y", "100%"}}},
      {"/a?APPID=wx1%26APPSECRET%3Ds", "/a", "APPID=wx1%26APPSECRET%3Ds", {{"APPID", "wx1&APPSECRET=s"}}},
      {"/a+b?", "/a+b", "", {}},
  };
  for (const Case& c : cases) {
    const RequestTarget parsed = ParseTarget(c.target);
    EXPECT_EQ(parsed.path, c.path) << c.target;
    EXPECT_EQ(parsed.query, c.query) << c.target;
    EXPECT_EQ(parsed.params, c.params) << c.target;
  }
  const RequestTarget twice = ParseTarget("/?APPID=first&APPID=second");
  EXPECT_EQ(FirstParam(twice, "APPID"), "first");
  EXPECT_EQ(FirstParam(twice, "appid"), std::nullopt);
}

TEST(RelayTokenCache, AReportedTokenIsDroppedOnlyWhenItIsTheCachedOneAtMostOnceAMinute) {
  const auto start = TokenCache::Clock::now();
  struct Case {
    const char* what;
    std::string secret;
    std::string reported;
    seconds after;  // since the first drop at `start`
    bool dropped;
  };
  const Case cases[] = {
      {"another token", "secret", "T0", seconds(61), false},
      {"a wrong secret", "Secret", "T2", seconds(61), false},
      {"an empty report", "secret", "", seconds(61), false},
      {"the cached token within the minute", "secret", "T2", seconds(59), false},
      {"the cached token after the minute", "secret", "T2", seconds(60), true},
  };
  for (const Case& c : cases) {
    TokenCache cache;
    cache.Store("wx1", "secret", "T1", seconds(7200), start);
    ASSERT_TRUE(cache.DropReported("wx1", "secret", "T1", start)) << c.what;
    EXPECT_FALSE(cache.Find("wx1", "secret", start)) << c.what;
    EXPECT_FALSE(cache.DropReported("wx1", "secret", "T1", start)) << c.what;  // nothing cached to drop
    cache.Store("wx1", "secret", "T2", seconds(7200), start + seconds(1));
    EXPECT_EQ(cache.DropReported("wx1", c.secret, c.reported, start + c.after), c.dropped) << c.what;
    EXPECT_EQ(cache.Find("wx1", "secret", start + c.after).has_value(), !c.dropped) << c.what;
  }
}

TEST(RelayTokenCache, ADroppedEntryGoesOnceItNoLongerLimitsDrops) {
  TokenCache cache;
  const auto start = TokenCache::Clock::now();
  cache.Store("wx1", "secret", "T1", seconds(7200), start);
  ASSERT_TRUE(cache.DropReported("wx1", "secret", "T1", start));
  EXPECT_FALSE(cache.Find("wx1", "secret", start + seconds(30)));
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_FALSE(cache.Find("wx1", "secret", start + seconds(60)));
  EXPECT_EQ(cache.Size(), 0u);
}

}  // namespace
}  // namespace tplpush::relay
