// The relay's request parts, its log line, the cache's handling of
// reported tokens, the memory of refusals, its failure texts, the first TLS
// record, when memory is trimmed, and the limits on guessed secrets and
// handshakes per address, without a network.
#include <gtest/gtest.h>

#include "tools/relay/access_log.h"
#include "tools/relay/handshake_rate.h"
#include "tools/relay/memory_trim.h"
#include "tools/relay/refusal_cache.h"
#include "tools/relay/relay_service.h"
#include "tools/relay/request_target.h"
#include "tools/relay/secret_guess_limit.h"
#include "tools/relay/tls_first_record.h"
#include "tools/relay/token_cache.h"

namespace tplpush::relay {
namespace {

using std::chrono::seconds;

// LoggedAppId keeps an AppId only when it is exactly lowercase "wx" followed by 16 hex digits of
// either case. Every other value, including one with a query tail or a line break, is logged as
// "-", so a secret passed as the AppId cannot reach the log.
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
  // LogLine renders time 0 as the UTC epoch with a Z suffix and ends each line with a newline.
  EXPECT_EQ(LogLine(0, "203.0.113.7", "wx0123456789abcdef", "token from cache"),
            "1970-01-01T00:00:00Z 203.0.113.7 appid=wx0123456789abcdef token from cache\n");
  // An empty address is written as "-", and a value that is not a well-formed AppId as "appid=-".
  EXPECT_EQ(LogLine(0, "", "secret", "refused: not found"),
            "1970-01-01T00:00:00Z - appid=- refused: not found\n");
}

// ParseTarget percent-decodes the path, keeps the query raw, and splits the query on '&' into
// decoded name/value pairs in order. In a value, '+' becomes a space while "%2b" becomes '+'.
TEST(RelayRequestTarget, PathQueryAndParameters) {
  struct Case {
    std::string target;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> params;
  };
  // Traced cases: "&&" yields no pair, "y" alone gives an empty value, "=z" gives an empty name,
  // and "#frag" is dropped. Malformed escapes such as "%zz" and a trailing "%" stay literal. An
  // encoded "%26" stays inside its value rather than starting a new pair. An absolute-form target
  // loses its scheme and authority, with "/" for an empty path.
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
      {"http://relay:8765/gettoken.asp?APPID=wx1", "/gettoken.asp", "APPID=wx1", {{"APPID", "wx1"}}},
      {"HTTPS://relay?APPID=wx1", "/", "APPID=wx1", {{"APPID", "wx1"}}},
      {"http://relay", "/", "", {}},
      {"/a?next=http://b/c", "/a", "next=http://b/c", {{"next", "http://b/c"}}},
      {"a?next=http://b/c", "a", "next=http://b/c", {{"next", "http://b/c"}}},
  };
  for (const Case& c : cases) {
    const RequestTarget parsed = ParseTarget(c.target);
    EXPECT_EQ(parsed.path, c.path) << c.target;
    EXPECT_EQ(parsed.query, c.query) << c.target;
    EXPECT_EQ(parsed.params, c.params) << c.target;
  }
  // FirstParam returns the first value for a name and matches names case-sensitively, so a
  // repeated APPID resolves to "first" and "appid" finds nothing.
  const RequestTarget twice = ParseTarget("/?APPID=first&APPID=second");
  EXPECT_EQ(FirstParam(twice, "APPID"), "first");
  EXPECT_EQ(FirstParam(twice, "appid"), std::nullopt);
}

// Each case starts from a fresh cache, makes the first drop at start, stores T2 one second later,
// then reports at start plus `after`. The entry is removed only when the secret matches, the
// reported token is the cached one, and 60 s or more have passed since the last drop.
TEST(RelayTokenCache, AReportedTokenIsDroppedOnlyWhenItIsTheCachedOneAtMostOnceAMinute) {
  const auto start = Clock::now();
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
    // The first drop starts the minute. A second report right after finds nothing cached and
    // returns false.
    ASSERT_TRUE(cache.DropReported("wx1", "secret", "T1", start)) << c.what;
    EXPECT_FALSE(cache.Find("wx1", "secret", start)) << c.what;
    EXPECT_FALSE(cache.DropReported("wx1", "secret", "T1", start)) << c.what;  // nothing cached to drop
    cache.Store("wx1", "secret", "T2", seconds(7200), start + seconds(1));
    EXPECT_EQ(cache.DropReported("wx1", c.secret, c.reported, start + c.after), c.dropped) << c.what;
    EXPECT_EQ(cache.Find("wx1", "secret", start + c.after).has_value(), !c.dropped) << c.what;
  }
}

// After a drop, the entry is still counted by Size while it limits further drops. The Find at 60
// s, once that minute has passed, removes it, so Size goes from 1 to 0.
TEST(RelayTokenCache, ADroppedEntryGoesOnceItNoLongerLimitsDrops) {
  TokenCache cache;
  const auto start = Clock::now();
  cache.Store("wx1", "secret", "T1", seconds(7200), start);
  ASSERT_TRUE(cache.DropReported("wx1", "secret", "T1", start));
  EXPECT_FALSE(cache.Find("wx1", "secret", start + seconds(30)));
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_FALSE(cache.Find("wx1", "secret", start + seconds(60)));
  EXPECT_EQ(cache.Size(), 0u);
}

// Entries are keyed by AppId and exact secret, so a change of case or one extra character misses.
// At 59999 ms the refusal is found; at 60000 ms it has expired and that Find also removes it,
// leaving Size at 0.
TEST(RelayRefusalCache, ARefusalIsKeptForItsPairAloneUntilItsLifetimeEnds) {
  using std::chrono::milliseconds;
  RefusalCache cache(milliseconds(60000));
  const auto start = Clock::now();
  cache.Store("wx1", "wrong", "R1", start);
  EXPECT_EQ(cache.Find("wx1", "wrong", start + milliseconds(59999)), "R1");
  EXPECT_EQ(cache.Find("wx1", "Wrong", start), std::nullopt);
  EXPECT_EQ(cache.Find("wx1", "wrong0", start), std::nullopt);
  EXPECT_EQ(cache.Find("wx2", "wrong", start), std::nullopt);
  EXPECT_EQ(cache.Find("wx1", "wrong", start + milliseconds(60000)), std::nullopt);
  EXPECT_EQ(cache.Size(), 0u);

  // Stored again, it lives from then on.
  cache.Store("wx1", "wrong", "R1", start);
  // Storing the same pair again replaces its reply and restarts its lifetime, so R2 stored at 30 s
  // is still found at 89999 ms and the pair holds one entry.
  cache.Store("wx1", "wrong", "R2", start + milliseconds(30000));
  EXPECT_EQ(cache.Find("wx1", "wrong", start + milliseconds(89999)), "R2");
  EXPECT_EQ(cache.Size(), 1u);
}

// The key is the AppId, a NUL, and 32 characters of a digest keyed by a value each cache draws for
// itself. Neither the secret nor its leading bytes appear, and two caches give different keys for
// the same pair.
TEST(RelayRefusalCache, TheKeyHoldsAKeyedDigestOfTheSecretThatDiffersPerRelay) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  RefusalCache first(std::chrono::minutes(1));
  RefusalCache second(std::chrono::minutes(1));
  const std::string key = first.Key("wx1", secret);
  EXPECT_EQ(key.size(), 3u + 1u + 32u);
  EXPECT_EQ(key.rfind(std::string("wx1") + '\0', 0), 0u);
  EXPECT_EQ(key.find(secret), std::string::npos);
  EXPECT_EQ(key.find(secret.substr(0, 8)), std::string::npos);
  EXPECT_EQ(first.Key("wx1", secret), key);
  EXPECT_NE(second.Key("wx1", secret), key);  // a key drawn at random for each
  // The keyed digest also differs from a plain SHA-256 of the secret.
  EXPECT_NE(key.substr(4), Sha256Hex(secret));
}

// Storing kMaxEntries plus 100 distinct secrets evicts in insertion order: s0 through s99 go,
// while s100 and the last one stay.
TEST(RelayRefusalCache, AFloodOfSecretsEvictsTheOldestAndStaysBounded) {
  RefusalCache cache(std::chrono::minutes(1));
  const auto now = Clock::now();
  const std::size_t flood = RefusalCache::kMaxEntries + 100;
  for (std::size_t i = 0; i < flood; ++i) cache.Store("wx1", "s" + std::to_string(i), "R", now);
  EXPECT_EQ(cache.Size(), RefusalCache::kMaxEntries);
  EXPECT_EQ(cache.Find("wx1", "s99", now), std::nullopt);
  EXPECT_EQ(cache.Find("wx1", "s100", now), "R");
  EXPECT_EQ(cache.Find("wx1", "s" + std::to_string(flood - 1), now), "R");

  // Large replies are bounded by their bytes.
  RefusalCache big(std::chrono::minutes(1));
  // With 64 KiB replies the byte bound binds before the entry count. The kept replies fit in
  // kMaxBytes, more than 200 remain, and the newest, s999, is among them.
  const std::string reply(64 * 1024, 'r');
  for (int i = 0; i < 1000; ++i) big.Store("wx1", "s" + std::to_string(i), reply, now);
  EXPECT_LE(big.Size() * reply.size(), RefusalCache::kMaxBytes);
  EXPECT_GT(big.Size(), 200u);
  EXPECT_EQ(big.Find("wx1", "s999", now), reply);
}

// RefusesCredentials is true only for the listed errcodes. -1, 0 and the other codes are not
// remembered as refusals.
TEST(RelayRefusalCache, OnlyRefusalsOfTheCredentialsAreRemembered) {
  for (const long long errcode : {40001, 40013, 40125, 40164, 40243, 41002, 41004}) {
    EXPECT_TRUE(RefusesCredentials(errcode)) << errcode;
  }
  for (const long long errcode : {-1, 0, 40002, 45009, 45011, 50001}) {
    EXPECT_FALSE(RefusesCredentials(errcode)) << errcode;
  }
}

// UnreachedReply maps each UpstreamFailure to a fixed errmsg in the client's body. The outcome for
// the log starts with "error: platform " and carries the transport's error text in parentheses.
TEST(RelayFailureText, TheClientReadsWhatFailedAndTheLogTheDetail) {
  struct Case {
    UpstreamFailure failure;
    std::string errmsg;
  };
  const Case cases[] = {
      {UpstreamFailure::kTimedOut, "token service timed out"},
      {UpstreamFailure::kNameNotResolved, "token service unreachable: its name does not resolve"},
      {UpstreamFailure::kConnectFailed, "token service unreachable: no connection"},
      {UpstreamFailure::kCertificateRefused, "token service unreachable: its certificate is not trusted"},
      {UpstreamFailure::kTlsFailed, "token service unreachable: no secure connection"},
      {UpstreamFailure::kReplyTooLarge, "token service reply too large"},
      {UpstreamFailure::kConnectionBroken, "token service unreachable: connection failed"},
      {UpstreamFailure::kNotStarted, "token service request could not be made"},
  };
  for (const Case& c : cases) {
    UpstreamReply upstream;
    upstream.failure = c.failure;
    upstream.error = "Failed to connect to 10.1.2.3 port 19111 after 0 ms: Couldn't connect to server";
    const RelayReply reply = UnreachedReply(upstream);
    EXPECT_EQ(reply.body, ErrorBody(c.errmsg)) << c.errmsg;
    EXPECT_NE(reply.outcome.find("(" + upstream.error + ")"), std::string::npos) << reply.outcome;
    EXPECT_EQ(reply.outcome.rfind("error: platform ", 0), 0u) << reply.outcome;
  }
  // FailureOf maps libcurl result codes onto the UpstreamFailure kinds.
  EXPECT_EQ(FailureOf(7), UpstreamFailure::kConnectFailed);        // CURLE_COULDNT_CONNECT
  EXPECT_EQ(FailureOf(28), UpstreamFailure::kTimedOut);            // CURLE_OPERATION_TIMEDOUT
  EXPECT_EQ(FailureOf(60), UpstreamFailure::kCertificateRefused);  // CURLE_PEER_FAILED_VERIFICATION
  EXPECT_EQ(FailureOf(6), UpstreamFailure::kNameNotResolved);      // CURLE_COULDNT_RESOLVE_HOST
  EXPECT_EQ(FailureOf(56), UpstreamFailure::kConnectionBroken);    // CURLE_RECV_ERROR
}

// Space offers room for the 5-byte header first, then steps capped at what the record still lacks.
// The reads 5, 256, 261 and a final 83 add up to exactly the 605 bytes, so no byte past the record
// is asked for.
TEST(RelayTlsFirstRecord, ReadsOneRecordInSmallStepsAndNothingBeyond) {
  // A handshake record of 600 bytes.
  std::string record("\x16\x03\x01\x02\x58", 5);
  record += std::string(600, 'h');
  TlsFirstRecord first;
  std::size_t offered = 0;
  std::size_t size = 0;
  std::vector<std::size_t> reads;
  while (!first.Complete()) {
    ASSERT_FALSE(first.NotTls());
    char* space = first.Space(size);
    ASSERT_GT(size, 0u);
    std::copy_n(record.data() + offered, size, space);
    first.Commit(size);
    offered += size;
    reads.push_back(size);
  }
  EXPECT_EQ(reads, (std::vector<std::size_t>{5, 256, 261, 83}));
  EXPECT_EQ(first.Missing(), 0u);
  // Take hands back the whole record and leaves the buffer empty.
  EXPECT_EQ(first.Take(), record);
  EXPECT_EQ(first.Size(), 0u);

  // One byte at a time, only as much as came is held.
  TlsFirstRecord slow;
  // Before any byte arrives, the space offered covers only the header. After one byte, Missing
  // reports the four header bytes still due.
  slow.Space(size);
  EXPECT_EQ(size, 5u);
  slow.Commit(1);
  EXPECT_EQ(slow.Missing(), 4u);
}

// NotTls is judged from the bytes so far. A different first byte, a second byte other than 3, or a
// length of zero or over 2^14 marks the input; a prefix that may still become a valid header does
// not.
TEST(RelayTlsFirstRecord, BytesThatCannotStartAHandshakeAreNotTls) {
  struct Case {
    std::string bytes;
    bool notTls;
  };
  const Case cases[] = {
      {"G", true},
      {"\x16", false},
      {std::string("\x16\x03\x01\x00", 4), false},
      {std::string("\x16\x02", 2), true},
      {std::string("\x16\x03\x01\x00\x00", 5), true},  // empty
      {std::string("\x16\x03\x01\x40\x01", 5), true},  // over 2^14
      {std::string("\x16\x03\x01\x40\x00", 5), false},
  };
  for (const Case& c : cases) {
    TlsFirstRecord first;
    std::size_t offered = 0;
    // Bytes are fed in steps no larger than Space offers, so each case is judged after its last
    // byte.
    while (offered < c.bytes.size()) {
      std::size_t size = 0;
      char* space = first.Space(size);
      const std::size_t n = std::min(size, c.bytes.size() - offered);
      std::copy_n(c.bytes.data() + offered, n, space);
      first.Commit(n);
      offered += n;
    }
    EXPECT_EQ(first.NotTls(), c.notTls) << offered;
  }
}

// A trim waits until kWave closes have come and then a second passes with no close. Fewer closes
// never make it due.
TEST(RelayTrimSchedule, TrimsAfterAWaveOfClosesAtMostOnceInAWhile) {
  using std::chrono::milliseconds;
  TrimSchedule schedule;
  const auto start = Clock::now();
  for (std::size_t i = 0; i + 1 < TrimSchedule::kWave; ++i) schedule.Closed(start);
  EXPECT_FALSE(schedule.Waiting());
  EXPECT_FALSE(schedule.Due(start + seconds(5)));  // a few closes are no wave
  schedule.Closed(start);
  EXPECT_TRUE(schedule.Waiting());
  // The wave's last close was at start, so at 999 ms it is not yet quiet and at 1 s it is.
  EXPECT_FALSE(schedule.Due(start + milliseconds(999)));  // still closing
  EXPECT_TRUE(schedule.Due(start + seconds(1)));          // quiet: the wave is over
  schedule.Trimmed();
  EXPECT_FALSE(schedule.Waiting());

  // Closes that go on: a trim after every kMinInterval of them.
  auto now = start + seconds(1);
  int trims = 0;
  // Here closes never pause for a full second: 10 come every 100 ms from 1.1 s to 31 s. Only the
  // minimum interval lets a trim through, giving two in the 30 s.
  for (int tick = 0; tick < 300; ++tick) {
    now += milliseconds(100);
    for (int i = 0; i < 10; ++i) schedule.Closed(now);
    if (schedule.Due(now)) {
      schedule.Trimmed();
      ++trims;
    }
  }
  EXPECT_EQ(trims, 2);  // at 11.1 s and 21.2 s: 30 s of closes
}

// The limit of 3 counts distinct new secrets within a 60 s window, both per AppId and per address.
TEST(RelaySecretGuessLimit, NewSecretsAreCountedPerAppIdAndAddressWithinASlidingMinute) {
  SecretGuessLimit limit(3);
  const Clock::time_point start{};
  const auto at = [start](int seconds) { return start + std::chrono::seconds(seconds); };
  EXPECT_TRUE(limit.Allow("wxA", "s1", "10.0.0.1", at(0)));
  EXPECT_TRUE(limit.Allow("wxA", "s2", "10.0.0.2", at(10)));
  EXPECT_TRUE(limit.Allow("wxA", "s3", "10.0.0.3", at(20)));
  EXPECT_FALSE(limit.Allow("wxA", "s4", "10.0.0.4", at(30)));  // the AppId's fourth
  EXPECT_TRUE(limit.Allow("wxA", "s2", "10.0.0.9", at(30)));   // one already taken counts once
  EXPECT_TRUE(limit.Allow("wxB", "t1", "10.0.0.1", at(30)));   // another AppId
  EXPECT_TRUE(limit.Allow("wxC", "u1", "10.0.0.1", at(31)));
  EXPECT_FALSE(limit.Allow("wxD", "v1", "10.0.0.1", at(32)));  // the address's fourth
  // At 60 s, s1 (taken at 0 s) has left the window, so s4 fits. wxA then holds three again, and s5
  // is refused.
  EXPECT_TRUE(limit.Allow("wxA", "s4", "10.0.0.4", at(60)));   // s1 has left the minute
  EXPECT_FALSE(limit.Allow("wxA", "s5", "10.0.0.5", at(60)));
  // Accepted takes s4 out of the count, so s5 fits at 61 s. That leaves five remembered: s2, s3,
  // t1, u1 and s5.
  limit.Accepted("s4");  // it obtained a token: no guess
  EXPECT_TRUE(limit.Allow("wxA", "s5", "10.0.0.5", at(61)));
  EXPECT_EQ(limit.Remembered(), 5u);
}

// The test reads HandshakeRate(2, 4) as 2 handshakes per second with a burst of 4. Ten tries at
// once take 4, and a new address starts with its own full burst.
TEST(RelayHandshakeRate, AnAddressGetsItsBurstThenItsRate) {
  HandshakeRate rate(2, 4);
  const Clock::time_point start{};
  int taken = 0;
  for (int i = 0; i < 10; ++i) taken += rate.Take("10.0.0.1", start) ? 1 : 0;
  EXPECT_EQ(taken, 4);
  EXPECT_TRUE(rate.Take("10.0.0.2", start));  // each address has its own
  // 500 ms refills one handshake at 2 per second. 100 ms later only a fifth of one has come, so
  // the next is refused.
  EXPECT_TRUE(rate.Take("10.0.0.1", start + std::chrono::milliseconds(500)));
  EXPECT_FALSE(rate.Take("10.0.0.1", start + std::chrono::milliseconds(600)));
  taken = 0;
  // Sixty seconds would refill 120, but the allowance is capped at the burst of 4.
  for (int i = 0; i < 10; ++i) taken += rate.Take("10.0.0.1", start + std::chrono::seconds(60)) ? 1 : 0;
  EXPECT_EQ(taken, 4);  // never more than the burst
}

}  // namespace
}  // namespace tplpush::relay
