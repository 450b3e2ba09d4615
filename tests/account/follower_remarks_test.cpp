// Remarks and tags of every follower through the batch call, the account's
// tags and a tag's followers, against the sandbox platform over HTTPS.
#include "account/follower_remarks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/tag_calls.h"
#include "tests/support/sandbox_fixture.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// 250 followers fill batches of 100, 100 and 50, which is what the batch tests count on.
constexpr int kFollowers = 250;

std::string OpenidOf(int i) {
  std::string openid = "oRmk" + std::to_string(i);
  // Pads with '_' to 28 characters. For example, OpenidOf(5) is "oRmk5" followed by 23
  // underscores.
  openid.resize(28, '_');
  return openid;
}

// Every follower has a remark of its own (some with characters outside GBK)
// and tags by its number; the last one has left.
std::string RemarkOf(int i) {
  // Multiples of 3 get an empty remark, other odd numbers end in an emoji that GBK cannot hold,
  // and other even numbers end in a GBK suffix. For example, 1 gives "粉丝1🎉", 2 gives "粉丝2（北京）" and
  // 3 gives "".
  return i % 3 == 0 ? "" : "粉丝" + std::to_string(i) + (i % 2 ? "🎉" : "（北京）");
}
// Even numbers carry tag 2 and multiples of 5 carry tag 100, so 0 and 10 carry both. Over 250
// followers that is 125 with tag 2 and 50 with tag 100.
std::vector<int> TagsOf(int i) {
  std::vector<int> tags;
  if (i % 2 == 0) tags.push_back(2);
  if (i % 5 == 0) tags.push_back(100);
  return tags;
}

// One sandbox serves the whole suite. It is reset before each test, so Stats and Requests count
// only that test's calls.
class FollowerRemarksTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempDir("tplpush-remarks-test");
    nlohmann::json followers = nlohmann::json::array();
    for (int i = 0; i < kFollowers; ++i)
      followers.push_back({{"openid", OpenidOf(i)},
                           {"remark", RemarkOf(i)},
                           {"tagid_list", TagsOf(i)},
                           {"subscribe", i == kFollowers - 1 ? 0 : 1}});
    const nlohmann::json account = {
        {"followers", followers},
        {"tags",
         {{{"id", 2}, {"name", "星标组"}}, {{"id", 100}, {"name", "VIP客户"}}, {{"id", 7}, {"name", "空"}}}}};
    sandbox_ = new test::SandboxProcess;
    ASSERT_TRUE(
        sandbox_->StartTls({"--account", folder_->File("account.json", account.dump()), "--latency-ms", "3"}))
        << sandbox_->Error();
    // The account file keeps the demo AppId and AppSecret.
    *token_ = sandbox_->FetchToken("wx0123456789abcdef", "0123456789abcdef0123456789abcdef");
    ASSERT_FALSE(token_->empty());
  }
  static void TearDownTestSuite() {
    delete sandbox_;
    delete folder_;
  }
  void SetUp() override { ASSERT_TRUE(sandbox_->Reset()); }

  // The token is read from token_ at each call, after SetUpTestSuite has filled it.
  static RemarksJob Job(std::vector<Text> openids, int connections, Text token = *token_) {
    return {.apiBase = sandbox_->BaseUrl(),
            .caFile = sandbox_->CaFile(),
            .token = std::move(token),
            .openids = std::move(openids),
            .connections = connections};
  }
  static std::vector<Text> AllOpenids() {
    std::vector<Text> openids;
    for (int i = 0; i < kFollowers; ++i) openids.push_back(OpenidOf(i));
    return openids;
  }

  static test::TempDir* folder_;
  static test::SandboxProcess* sandbox_;
  static inline auto token_ = new std::string;
};
test::TempDir* FollowerRemarksTest::folder_ = nullptr;
test::SandboxProcess* FollowerRemarksTest::sandbox_ = nullptr;

TEST_F(FollowerRemarksTest, EveryFollowerGetsItsRemarkAndTagsInBatchesOfAHundred) {
  // One connection and four must give the same result. With four, progress must still arrive in
  // increasing counts.
  for (const int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    std::vector<std::size_t> progress;
    const RemarksResult result = FetchRemarksAndTags(Job(AllOpenids(), connections),
                                                     {.progress = [&](std::size_t done, std::size_t total) {
                                                       EXPECT_EQ(total, static_cast<std::size_t>(kFollowers));
                                                       progress.push_back(done);
                                                     }});
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(DescribeRemarkFailures(result), "");
    ASSERT_EQ(result.followers.size(), static_cast<std::size_t>(kFollowers));
    for (int i = 0; i < kFollowers; ++i) {
      const FollowerRemark& f = result.followers[i];
      EXPECT_TRUE(f.fetched) << i;
      // The follower who left tells nothing more.
      EXPECT_EQ(f.remark, i == kFollowers - 1 ? "" : text::Utf8ToGbk(RemarkOf(i))) << i;
      EXPECT_EQ(f.tagIds, i == kFollowers - 1 ? std::vector<int>{} : TagsOf(i)) << i;
    }
    // Three batches (100, 100, 50), each counted once, in increasing counts.
    std::vector<std::size_t> sorted = progress;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(progress, sorted);
    EXPECT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress.back(), static_cast<std::size_t>(kFollowers));
    // The sandbox's log of batch bodies shows three posts, none longer than kOpenidsPerBatch, that
    // together ask for all 250, each tagged "zh_CN".
    const nlohmann::json posts = sandbox_->Requests("/cgi-bin/user/info/batchget");
    ASSERT_EQ(posts.size(), 3u);
    std::size_t asked = 0;
    for (const auto& post : posts) {
      const auto body = nlohmann::json::parse(post["body"].get<std::string>());
      EXPECT_LE(body["user_list"].size(), kOpenidsPerBatch);
      asked += body["user_list"].size();
      EXPECT_EQ(body["user_list"][0]["lang"], "zh_CN");
    }
    EXPECT_EQ(asked, static_cast<std::size_t>(kFollowers));
  }
}

TEST_F(FollowerRemarksTest, AFailedBatchLeavesItsFollowersEmptyAndIsSaidOnce) {
  std::vector<Text> openids = AllOpenids();
  // An openid the account lacks makes the whole second batch (followers 100 to 199) fail with
  // 40003. Its neighbours in that batch stay unfetched, while both other batches succeed.
  openids[150] = "oNotAFollowerOfThisAccount__";
  const RemarksResult result = FetchRemarksAndTags(Job(openids, 3));
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_EQ(result.failures[0].first, 100u);
  EXPECT_EQ(result.failures[0].count, 100u);
  EXPECT_EQ(result.failures[0].failure.errcode, 40003);
  for (int i = 0; i < kFollowers; ++i) EXPECT_EQ(result.followers[i].fetched, i < 100 || i >= 200) << i;
  EXPECT_EQ(result.followers[101].remark, "");
  EXPECT_EQ(result.followers[1].remark, text::Utf8ToGbk(RemarkOf(1)));
  const Text said = DescribeRemarkFailures(result);
  // The message must give the batch's size and the errcode.
  EXPECT_NE(said.find("100"), Text::npos) << text::GbkToUtf8(said);
  EXPECT_NE(said.find("40003"), Text::npos) << text::GbkToUtf8(said);
}

TEST_F(FollowerRemarksTest, ARefusedTokenStopsTheBatchesNotYetStarted) {
  // With one connection, only the first batch reaches the platform. Its 40001 refusal marks the
  // two batches not yet started as failed with the same errcode, leaving one batchget call.
  const RemarksResult result = FetchRemarksAndTags(Job(AllOpenids(), 1, "not-a-token"));
  ASSERT_EQ(result.failures.size(), 3u);
  for (const FailedBatch& batch : result.failures) EXPECT_EQ(batch.failure.errcode, 40001);
  EXPECT_EQ(sandbox_->Stats().value("batchget_calls", 0), 1);
  // No reply at all: every batch fails with the address named.
  const RemarksResult none = FetchRemarksAndTags({.apiBase = "https://127.0.0.1:1",
                                                  .caFile = sandbox_->CaFile(),
                                                  .token = *token_,
                                                  .openids = AllOpenids(),
                                                  .connections = 2});
  ASSERT_EQ(none.failures.size(), 3u);
  // When nothing answers there is no platform errcode, so it is 0 and the message names the
  // address instead.
  EXPECT_EQ(none.failures[0].failure.errcode, 0);
  EXPECT_NE(DescribeRemarkFailures(none).find("127.0.0.1:1"), Text::npos);
  // Nothing to fetch: no call.
  EXPECT_TRUE(FetchRemarksAndTags(Job({}, 2)).followers.empty());
}

TEST_F(FollowerRemarksTest, StoppingLetsTheBatchesInFlightFinish) {
  bool answered = false;
  // keepGoing turns false after the first answer. With one connection, the first batch finishes
  // and is kept, while follower 248 in the third batch is never fetched.
  const RemarksResult result = FetchRemarksAndTags(
      Job(AllOpenids(), 1), {.progress = [&](std::size_t, std::size_t) { answered = true; },
                             .keepGoing = [&] { return !answered; }});
  EXPECT_TRUE(result.stoppedByUser);
  EXPECT_TRUE(result.followers[0].fetched);
  EXPECT_FALSE(result.followers[kFollowers - 2].fetched);
}

TEST_F(FollowerRemarksTest, TagsAndATagsFollowers) {
  const TagList list = FetchTagList(sandbox_->BaseUrl(), sandbox_->CaFile(), *token_);
  ASSERT_FALSE(list.failure) << text::GbkToUtf8(list.failure->text);
  ASSERT_EQ(list.tags.size(), 3u);
  EXPECT_EQ(list.tags[0].id, 2);
  EXPECT_EQ(list.tags[0].name, text::Utf8ToGbk("星标组"));
  // Counts come from the followers' tags: 125 even numbers carry tag 2.
  EXPECT_EQ(list.tags[0].count, 125u);  // the even numbers
  EXPECT_EQ(list.tags[1].name, text::Utf8ToGbk("VIP客户"));
  EXPECT_EQ(list.tags[2].count, 0u);

  const TagFollowers vip = FetchTagFollowers(sandbox_->BaseUrl(), sandbox_->CaFile(), *token_, 100);
  ASSERT_FALSE(vip.failure);
  ASSERT_EQ(vip.openids.size(), 50u);
  // Tag 100 followers are the multiples of 5 in order, so the second is number 5.
  EXPECT_EQ(vip.openids[1], OpenidOf(5));
  EXPECT_TRUE(FetchTagFollowers(sandbox_->BaseUrl(), sandbox_->CaFile(), *token_, 7).openids.empty());

  const TagFollowers unknown = FetchTagFollowers(sandbox_->BaseUrl(), sandbox_->CaFile(), *token_, 9);
  ASSERT_TRUE(unknown.failure);
  // Tag 9 does not exist in the account.
  EXPECT_EQ(unknown.failure->errcode, 45159);
  const TagList refused = FetchTagList(sandbox_->BaseUrl(), sandbox_->CaFile(), "bad");
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->errcode, 40001);
}

// ReadBatchInfo places each answer by its openid, not its position in the reply. Openids that were
// not asked for are ignored, and followers with no answer stay unfetched.
TEST(BatchReply, EachAnswerFindsItsFollower) {
  const std::vector<Text> openids = {"oA", "oB", "oC", "oD"};
  const struct {
    const char* name;
    std::string reply;
    std::vector<std::string> remarks;  // UTF-8; "-" for a follower not fetched
    long errcode;                      // of the failure; -1: none
  } cases[] = {
      {"in order, with escapes and a follower who left",
       R"({"user_info_list":[{"subscribe":1,"openid":"oA","remark":"张\"三\"\u00e9🎉","tagid_list":[2,100]},)"
       R"({"subscribe":0,"openid":"oB"},{"openid":"oC","remark":"","x":{"y":[1,{"z":null}]}},)"
       R"({"openid":"oD","remark":"abc","tagid_list":[]}]})",
       {"张\"三\"é🎉", "", "", "abc"},
       -1},
      {"out of order, one missing, one not asked for",
       R"({"user_info_list":[{"openid":"oC","remark":"丙"},{"openid":"oZ","remark":"?"},{"openid":"oA","remark":"甲"}]})",
       {"甲", "-", "丙", "-"},
       -1},
      {"a remark holding a 0 character",
       R"({"user_info_list":[{"openid":"oA","remark":"a\u0000b"},{"openid":"oB","remark":"乙"}]})",
       {"a", "乙", "-", "-"},
       -1},
      {"an error", R"({"errcode":40003,"errmsg":"invalid openid rid: 1"})", {"-", "-", "-", "-"}, 40003},
      {"no list", R"({"total":1})", {"-", "-", "-", "-"}, 0},
      {"not JSON", "<html>", {"-", "-", "-", "-"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh output for each case, so fetched flags from the case before cannot pass the checks.
    std::vector<FollowerRemark> out(openids.size());
    const std::optional<CallFailure> failure = ReadBatchInfo("https://api.example/x", c.reply, openids, out);
    EXPECT_EQ(failure ? failure->errcode : -1, c.errcode);
    for (std::size_t i = 0; i < openids.size(); ++i)
      EXPECT_EQ(out[i].fetched ? text::GbkToUtf8(out[i].remark) : "-", c.remarks[i]) << i;
  }
  std::vector<FollowerRemark> out(openids.size());
  // Tags are read even when the answer has no remark.
  ASSERT_FALSE(
      ReadBatchInfo("u", R"({"user_info_list":[{"openid":"oA","tagid_list":[2,100]}]})", openids, out));
  EXPECT_EQ(out[0].tagIds, (std::vector<int>{2, 100}));
}

TEST(TagFollowerPages, PagesOfTenThousandFollowOneAnother) {
  test::SandboxProcess sandbox;
  ASSERT_TRUE(sandbox.StartTls({"--followers", "60001"})) << sandbox.Error();
  const TagFollowers star = FetchTagFollowers(sandbox.BaseUrl(), sandbox.CaFile(), sandbox.FetchToken(), 2);
  ASSERT_FALSE(star.failure);
  EXPECT_EQ(star.openids.size(), 20001u);
  // 20001 openids take four tag calls, which means three pages of at most 10000 and one more call.
  EXPECT_EQ(sandbox.Stats().value("tag_get_calls", 0), 4);
}

}  // namespace
}  // namespace tplpush::account
