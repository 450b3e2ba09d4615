#include "tools/relay/token_cache.h"

#include <gtest/gtest.h>

#include <utility>

namespace tplpush::relay {
namespace {

using std::chrono::seconds;

TEST(TokenCache, KeepsATokenUntilFiveMinutesBeforeItExpires) {
  TokenCache cache;
  const auto start = Clock::now();
  cache.Store("wx1", "secret", "T1", seconds(7200), start);

  auto found = cache.Find("wx1", "secret", start + seconds(100));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->accessToken, "T1");
  EXPECT_EQ(found->expiresIn, seconds(7100));

  EXPECT_TRUE(cache.Find("wx1", "secret", start + seconds(6899)));
  EXPECT_FALSE(cache.Find("wx1", "secret", start + seconds(6900)));
  EXPECT_EQ(cache.Size(), 0u);  // the stale entry is gone
}

TEST(TokenCache, OnlyTheSameAppIdAndAppSecretGetTheToken) {
  TokenCache cache;
  const auto now = Clock::now();
  cache.Store("wx1", "secret", "T1", seconds(7200), now);
  cache.Store("wx2", "secret", "T2", seconds(7200), now);
  EXPECT_FALSE(cache.Find("wx1", "Secret", now));
  EXPECT_FALSE(cache.Find("wx1", "", now));
  EXPECT_FALSE(cache.Find("wx3", "secret", now));
  EXPECT_EQ(cache.Find("wx2", "secret", now)->accessToken, "T2");
  // A new token for the same credentials replaces the old one.
  cache.Store("wx1", "secret", "T3", seconds(7200), now);
  EXPECT_EQ(cache.Find("wx1", "secret", now)->accessToken, "T3");
}

TEST(TokenCache, ShortLivedTokensAreNotKept) {
  // The lifetime a token is stored with, and whether it is kept: one that
  // does not outlive the five-minute margin is not.
  const std::pair<seconds, bool> cases[] = {{seconds(300), false}, {seconds(301), true}};
  for (const auto& [lifetime, kept] : cases) {
    TokenCache cache;
    const auto now = Clock::now();
    cache.Store("wx1", "secret", "T1", lifetime, now);
    EXPECT_EQ(cache.Find("wx1", "secret", now).has_value(), kept) << lifetime.count();
  }
}

TEST(TokenCache, Sha256Hex) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace tplpush::relay
