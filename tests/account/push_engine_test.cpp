// The push engine on its own against the sandbox platform over HTTPS: the
// order of outcomes, a token that expires mid-push, the day's quota, a
// connection dropped after the platform took the message, and stopping.
#include "account/push_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account/recipient_message.h"
#include "tests/support/sandbox_fixture.h"

namespace tplpush::account {
namespace {

constexpr int kFollowers = 24;

class PushEngineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = new test::SandboxProcess;
    ASSERT_TRUE(sandbox_->StartTls({"--followers", std::to_string(kFollowers), "--latency-ms", "5"}))
        << sandbox_->Error();
    const std::string token = sandbox_->FetchToken();
    const auto get = [&](const std::string& path) {
      return nlohmann::json::parse(
          test::HttpGet(sandbox_->BaseUrl() + path + token, sandbox_->ClientOptions()).body);
    };
    *openids_ = get("/cgi-bin/user/get?access_token=")["data"]["openid"].get<std::vector<std::string>>();
    *templateId_ =
        get("/cgi-bin/template/get_all_private_template?access_token=")["template_list"][0]["template_id"];
  }
  static void TearDownTestSuite() { delete sandbox_; }

  void SetUp() override { ASSERT_TRUE(sandbox_->Reset()); }

  static void Control(const std::string& pathAndQuery) {
    ASSERT_EQ(test::HttpPost(sandbox_->BaseUrl() + pathAndQuery, "", sandbox_->ClientOptions()).status, 200);
  }

  // Rows 0, 2, 4, ... of the list, `count` of them; every fifth one an
  // openid the platform does not know (40003).
  static std::vector<PushRecipient> Recipients(int count) {
    std::vector<PushRecipient> list;
    for (int i = 0; i < count; ++i) {
      const Text openid =
          i % 5 == 3 ? "unknown-" + std::to_string(i) : (*openids_)[static_cast<std::size_t>(i)];
      list.push_back({2 * i, openid});
    }
    return list;
  }

  struct Run {
    PushResult result;
    std::vector<PushOutcome> outcomes;
    std::vector<Text> renewed;  // the tokens reported refused, in order
  };

  static Run Push(std::vector<PushRecipient> recipients, int connections,
                  std::function<bool()> keepGoing = {}) {
    Run run;
    PushJob job{.apiBase = sandbox_->BaseUrl(),
                .caFile = sandbox_->CaFile(),
                .token = sandbox_->FetchToken(),
                .recipients = std::move(recipients),
                .connections = connections};
    const RecipientMessage message({.template_id = *templateId_, .first = "hello"});
    PushEvents events;
    events.outcome = [&](const PushOutcome& outcome) { run.outcomes.push_back(outcome); };
    events.renewToken = [&](const Text& refused) {
      run.renewed.push_back(refused);
      return Text(sandbox_->FetchToken());
    };
    events.keepGoing = std::move(keepGoing);
    run.result = RunPush(job, message, events);
    return run;
  }

  // The recipients of the messages the platform accepted, in order.
  static std::vector<std::string> Delivered() {
    std::vector<std::string> to;
    for (const std::string& body : sandbox_->Messages()) to.push_back(nlohmann::json::parse(body)["touser"]);
    return to;
  }
  static std::size_t SendRequests() { return sandbox_->Requests("/cgi-bin/message/template/send").size(); }

  static test::SandboxProcess* sandbox_;
  static std::vector<std::string>* openids_;
  static std::string* templateId_;
};

test::SandboxProcess* PushEngineTest::sandbox_ = nullptr;
std::vector<std::string>* PushEngineTest::openids_ = new std::vector<std::string>;
std::string* PushEngineTest::templateId_ = new std::string;

TEST_F(PushEngineTest, ReportsEveryOutcomeInRowOrder) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    const std::vector<PushRecipient> recipients = Recipients(20);
    const Run run = Push(recipients, connections);

    EXPECT_EQ(run.result.stop, PushStop::kNone);
    ASSERT_EQ(run.outcomes.size(), recipients.size());
    std::vector<std::string> accepted;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      const PushOutcome& o = run.outcomes[i];
      EXPECT_EQ(o.row, recipients[i].row);
      EXPECT_EQ(o.openid, recipients[i].openid);
      EXPECT_TRUE(o.replied);
      if (i % 5 == 3) {
        EXPECT_EQ(o.errcode, 40003);
        EXPECT_TRUE(o.errmsg.starts_with("invalid openid")) << o.errmsg;
        EXPECT_EQ(o.msgid, "");
      } else {
        EXPECT_EQ(o.errcode, 0);
        EXPECT_FALSE(o.msgid.empty());
        accepted.push_back(o.openid);
      }
    }
    EXPECT_TRUE(run.renewed.empty());
    std::vector<std::string> delivered = Delivered();
    std::sort(delivered.begin(), delivered.end());
    std::sort(accepted.begin(), accepted.end());
    EXPECT_EQ(delivered, accepted);
    EXPECT_EQ(SendRequests(), recipients.size());
  }
}

TEST_F(PushEngineTest, AnExpiredTokenIsRenewedOnceAndThePushGoesOn) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    const Text first = sandbox_->FetchToken();
    Control("/sandbox/expire_token_after?sends=5");
    std::vector<PushRecipient> recipients;
    for (int i = 0; i < 16; ++i) recipients.push_back({i, (*openids_)[static_cast<std::size_t>(i)]});
    const Run run = Push(recipients, connections);

    EXPECT_EQ(run.result.stop, PushStop::kNone);
    EXPECT_EQ(run.renewed, std::vector<Text>{first});
    EXPECT_NE(run.result.token, first);
    ASSERT_EQ(run.outcomes.size(), recipients.size());
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      EXPECT_EQ(run.outcomes[i].row, static_cast<int>(i));
      EXPECT_TRUE(run.outcomes[i].Accepted()) << i << ": " << run.outcomes[i].errcode;
    }
    // Every follower got the message exactly once.
    std::vector<std::string> delivered = Delivered();
    std::sort(delivered.begin(), delivered.end());
    std::vector<std::string> expected(openids_->begin(), openids_->begin() + 16);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(delivered, expected);
  }
}

TEST_F(PushEngineTest, NoNewTokenStopsThePush) {
  Control("/sandbox/expire_token_after?sends=2");
  PushJob job{.apiBase = sandbox_->BaseUrl(),
              .caFile = sandbox_->CaFile(),
              .token = sandbox_->FetchToken(),
              .recipients = Recipients(10)};
  int asked = 0;
  std::vector<PushOutcome> outcomes;
  const PushResult result = RunPush(job, RecipientMessage({.template_id = *templateId_}),
                                    {.outcome = [&](const PushOutcome& o) { outcomes.push_back(o); },
                                     .renewToken = [&](const Text&) { return ++asked, Text(); },
                                     .keepGoing = {}});
  EXPECT_EQ(result.stop, PushStop::kNoNewToken);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[2].errcode, 42001);
  EXPECT_EQ(result.stopOutcome.errcode, 42001);
  EXPECT_EQ(SendRequests(), 3u);
}

TEST_F(PushEngineTest, UsedUpQuotaStopsAfterTheMessagesInFlight) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    Control("/sandbox/quota?remaining=6");
    std::vector<PushRecipient> recipients;
    for (int i = 0; i < kFollowers; ++i) recipients.push_back({i, (*openids_)[static_cast<std::size_t>(i)]});
    const Run run = Push(recipients, connections);

    EXPECT_EQ(run.result.stop, PushStop::kQuotaUsedUp);
    EXPECT_EQ(run.result.stopOutcome.errcode, 45009);
    EXPECT_EQ(Delivered().size(), 6u);
    // Outcomes for a leading run of rows: the six accepted, then refusals;
    // no more than the connections allow were in flight when the first came.
    ASSERT_GE(run.outcomes.size(), 7u);
    EXPECT_LE(run.outcomes.size(), 6u + static_cast<std::size_t>(connections));
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < run.outcomes.size(); ++i) {
      EXPECT_EQ(run.outcomes[i].row, static_cast<int>(i));
      EXPECT_TRUE(run.outcomes[i].errcode == 0 || run.outcomes[i].errcode == 45009);
      accepted += run.outcomes[i].Accepted() ? 1 : 0;
    }
    EXPECT_EQ(accepted, 6u);
    EXPECT_EQ(SendRequests(), run.outcomes.size());
  }
}

TEST_F(PushEngineTest, ADroppedConnectionIsNoReplyAndNothingIsSentTwice) {
  for (int connections : {1, 4}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    const std::string dropped = (*openids_)[5];
    Control("/sandbox/drop_reply?openid=" + dropped);
    std::vector<PushRecipient> recipients;
    for (int i = 0; i < 12; ++i) recipients.push_back({i, (*openids_)[static_cast<std::size_t>(i)]});
    const Run run = Push(recipients, connections);

    EXPECT_EQ(run.result.stop, PushStop::kNone);
    ASSERT_EQ(run.outcomes.size(), recipients.size());
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      EXPECT_EQ(run.outcomes[i].row, static_cast<int>(i));
      EXPECT_EQ(run.outcomes[i].replied, i != 5) << i;
      if (i != 5) {
        EXPECT_TRUE(run.outcomes[i].Accepted());
      }
    }
    // The platform took it once (its connection was kept from earlier
    // messages, where libcurl would try again on a fresh one) and no other
    // request went out.
    const std::vector<std::string> delivered = Delivered();
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), dropped), 1);
    EXPECT_EQ(delivered.size(), recipients.size());
    EXPECT_EQ(SendRequests(), recipients.size());
  }
}

TEST_F(PushEngineTest, StoppingLetsTheMessagesInFlightFinishAndStartsNoMore) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    const Run run = Push(Recipients(20), connections, [] { return false; });
    EXPECT_EQ(run.result.stop, PushStop::kByUser);
    EXPECT_EQ(run.outcomes.size(), static_cast<std::size_t>(connections));
    EXPECT_EQ(SendRequests(), static_cast<std::size_t>(connections));
  }
}

TEST_F(PushEngineTest, AnUnreachablePlatformGivesNoReplyForEach) {
  PushJob job{.apiBase = "https://127.0.0.1:1", .token = "t", .recipients = Recipients(3), .connections = 2};
  std::vector<PushOutcome> outcomes;
  PushEvents events;
  events.outcome = [&](const PushOutcome& o) { outcomes.push_back(o); };
  const PushResult result = RunPush(job, RecipientMessage({}), events);
  EXPECT_EQ(result.stop, PushStop::kNone);
  ASSERT_EQ(outcomes.size(), 3u);
  for (const PushOutcome& o : outcomes) {
    EXPECT_FALSE(o.replied);
    EXPECT_FALSE(o.errmsg.empty());
  }
}

}  // namespace
}  // namespace tplpush::account
