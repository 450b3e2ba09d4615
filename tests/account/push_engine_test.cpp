// The push engine on its own against the sandbox platform: outcomes as
// replies arrive, each with its recipient; a token that expires mid-push;
// the day's quota; the four kinds of outcome (accepted, refused, not sent,
// no reply); the stop when the platform cannot be reached; and stopping.
#include "account/push_engine.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "account/recipient_message.h"
#include "tests/support/sandbox_fixture.h"

namespace tplpush::account {
namespace {

using Kind = PushOutcomeKind;
constexpr int kFollowers = 24;

std::vector<std::string> GetOpenids(const test::SandboxProcess& sandbox, const std::string& token) {
  return nlohmann::json::parse(test::HttpGet(sandbox.BaseUrl() + "/cgi-bin/user/get?access_token=" + token,
                                             sandbox.ClientOptions())
                                   .body)["data"]["openid"]
      .get<std::vector<std::string>>();
}

std::string GetTemplateId(const test::SandboxProcess& sandbox, const std::string& token) {
  return nlohmann::json::parse(
      test::HttpGet(sandbox.BaseUrl() + "/cgi-bin/template/get_all_private_template?access_token=" + token,
                    sandbox.ClientOptions())
          .body)["template_list"][0]["template_id"];
}

// The first `count` openids, each with the index 2 × its place, so that an
// outcome can only name its recipient by the index it was given.
std::vector<PushRecipient> Numbered(const std::vector<std::string>& openids, std::size_t count) {
  std::vector<PushRecipient> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back({2 * i, openids[i]});
  return list;
}

struct Pushed {
  PushResult result;
  std::vector<PushOutcome> outcomes;  // as reported
  std::vector<Text> renewed;          // the tokens reported refused, in order

  // The outcome of the recipient with `index`; fails unless exactly one came.
  const PushOutcome* Of(std::size_t index) const {
    const PushOutcome* found = nullptr;
    for (const PushOutcome& o : outcomes) {
      if (o.index != index) continue;
      EXPECT_EQ(found, nullptr) << "two outcomes for " << index;
      found = &o;
    }
    EXPECT_NE(found, nullptr) << "no outcome for " << index;
    return found;
  }
  std::size_t Count(Kind kind) const {
    return static_cast<std::size_t>(std::count_if(outcomes.begin(), outcomes.end(),
                                                  [&](const PushOutcome& o) { return o.kind == kind; }));
  }
};

// The platform's accepted messages as the sandbox's --record file has them.
std::vector<std::string> RecordedRecipients(const std::string& recordFile) {
  std::vector<std::string> to;
  std::ifstream in(recordFile);
  for (std::string line; std::getline(in, line);) to.push_back(nlohmann::json::parse(line)["openid"]);
  return to;
}

class PushEngineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = new test::SandboxProcess;
    ASSERT_TRUE(sandbox_->StartTls({"--followers", std::to_string(kFollowers), "--latency-ms", "5"}))
        << sandbox_->Error();
    const std::string token = sandbox_->FetchToken();
    *openids_ = GetOpenids(*sandbox_, token);
    *templateId_ = GetTemplateId(*sandbox_, token);
  }
  static void TearDownTestSuite() { delete sandbox_; }

  void SetUp() override { ASSERT_TRUE(sandbox_->Reset()); }

  static void Control(const std::string& pathAndQuery) {
    ASSERT_EQ(test::HttpPost(sandbox_->BaseUrl() + pathAndQuery, "", sandbox_->ClientOptions()).status, 200);
  }

  // Numbered recipients; every fifth one (places 3, 8, 13, ...) an openid
  // the platform does not know (40003).
  static std::vector<PushRecipient> Recipients(std::size_t count) {
    std::vector<PushRecipient> list = Numbered(*openids_, count);
    for (std::size_t i = 3; i < count; i += 5) list[i].openid = "unknown-" + std::to_string(i);
    return list;
  }

  static PushJob Job(std::vector<PushRecipient> recipients, int connections) {
    return {.apiBase = sandbox_->BaseUrl(),
            .caFile = sandbox_->CaFile(),
            .token = sandbox_->FetchToken(),
            .recipients = std::move(recipients),
            .connections = connections};
  }

  static Pushed Push(const PushJob& job, std::function<bool()> keepGoing = {}) {
    Pushed run;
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
  static Pushed Push(std::vector<PushRecipient> recipients, int connections,
                     std::function<bool()> keepGoing = {}) {
    return Push(Job(std::move(recipients), connections), std::move(keepGoing));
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

TEST_F(PushEngineTest, ReportsEveryOutcomeOnceWithItsRecipient) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    const std::vector<PushRecipient> recipients = Recipients(20);
    const Pushed run = Push(recipients, connections);

    EXPECT_EQ(run.result.stop, PushStop::kNone);
    EXPECT_EQ(run.result.reported, recipients.size());
    ASSERT_EQ(run.outcomes.size(), recipients.size());
    std::vector<std::string> accepted;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      const PushOutcome* o = run.Of(recipients[i].index);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->openid, recipients[i].openid);
      EXPECT_TRUE(o->Replied());
      if (i % 5 == 3) {
        EXPECT_EQ(o->kind, Kind::kRefused);
        EXPECT_EQ(o->errcode, 40003);
        EXPECT_TRUE(o->errmsg.starts_with("invalid openid")) << o->errmsg;
        EXPECT_EQ(o->msgid, "");
      } else {
        EXPECT_EQ(o->kind, Kind::kAccepted);
        EXPECT_EQ(o->errcode, 0);
        EXPECT_FALSE(o->msgid.empty());
        accepted.push_back(o->openid);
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

// One slow reply holds back no other outcome: each is reported as its
// reply arrives.
TEST_F(PushEngineTest, OutcomesComeAsRepliesArrive) {
  Control("/sandbox/hold_reply?ms=1500&openid=" + (*openids_)[0]);
  const Pushed run = Push(Numbered(*openids_, 12), 4);
  ASSERT_EQ(run.outcomes.size(), 12u);
  EXPECT_EQ(run.outcomes.back().index, 0u);
  EXPECT_TRUE(run.outcomes.back().Accepted());
  for (const PushOutcome& o : run.outcomes) EXPECT_TRUE(o.Accepted()) << o.index;
}

// Each outcome is recorded before another message goes out, so that a kill
// loses only the messages in flight; it is shown afterwards, in the same
// order, with its own recipient.
TEST_F(PushEngineTest, EachOutcomeIsRecordedBeforeTheNextSendAndThenShown) {
  const std::vector<PushRecipient> recipients = Recipients(12);
  std::vector<PushOutcome> recorded, shown;
  std::vector<std::size_t> sentWhenRecorded;
  PushEvents events;
  events.recorded = [&](const PushOutcome& o) {
    recorded.push_back(o);
    sentWhenRecorded.push_back(SendRequests());
  };
  events.outcome = [&](const PushOutcome& o) {
    ASSERT_LT(shown.size(), recorded.size()) << "shown before it was recorded";
    shown.push_back(o);
  };
  RunPush(Job(recipients, 1), RecipientMessage({.template_id = *templateId_}), events);

  ASSERT_EQ(recorded.size(), recipients.size());
  ASSERT_EQ(shown.size(), recipients.size());
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorded[i].index, recipients[i].index);
    EXPECT_EQ(shown[i].index, recorded[i].index);
    EXPECT_EQ(shown[i].openid, recorded[i].openid);
    EXPECT_EQ(shown[i].kind, recorded[i].kind);
    // One connection: the message answered went out, the next one not yet.
    EXPECT_EQ(sentWhenRecorded[i], i + 1);
  }
}

// Every message is marked as going out before its request is made, the
// messages that fill the free connections together, and only once; a
// message resent after a refused token is marked again.
TEST_F(PushEngineTest, EachMessageIsMarkedAsGoingOutBeforeItsRequest) {
  for (const bool tokenExpires : {false, true}) {
    for (const int connections : {1, 8}) {
      SCOPED_TRACE(testing::Message() << connections << (tokenExpires ? " token expires" : ""));
      ASSERT_TRUE(sandbox_->Reset());
      if (tokenExpires) Control("/sandbox/expire_token_after?sends=5");
      const std::vector<PushRecipient> recipients = Recipients(20);
      std::map<std::size_t, int> marked;  // by index
      std::vector<std::size_t> batches;
      std::vector<std::size_t> unmarkedAtOutcome;
      PushEvents events;
      events.sending = [&](const std::vector<const PushRecipient*>& starting) {
        // The requests made so far are those of the messages marked before.
        std::size_t before = 0;
        for (const auto& [index, times] : marked) before += static_cast<std::size_t>(times);
        EXPECT_EQ(SendRequests(), before);
        batches.push_back(starting.size());
        for (const PushRecipient* r : starting) ++marked[r->index];
      };
      events.recorded = [&](const PushOutcome& o) {
        if (marked[o.index] == 0) unmarkedAtOutcome.push_back(o.index);
      };
      events.renewToken = [&](const Text&) { return Text(sandbox_->FetchToken()); };
      RunPush(Job(recipients, connections), RecipientMessage({.template_id = *templateId_}), events);

      EXPECT_TRUE(unmarkedAtOutcome.empty());
      ASSERT_EQ(marked.size(), recipients.size());
      int total = 0;
      for (const auto& [index, times] : marked) total += times;
      EXPECT_EQ(static_cast<std::size_t>(total), SendRequests());
      if (!tokenExpires) {
        EXPECT_EQ(static_cast<std::size_t>(total), recipients.size());
      }
      ASSERT_FALSE(batches.empty());
      EXPECT_EQ(batches.front(), static_cast<std::size_t>(connections))
          << "the first batch fills every connection";
    }
  }
}

TEST_F(PushEngineTest, AnExpiredTokenIsRenewedOnceAndThePushGoesOn) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    const Text first = sandbox_->FetchToken();
    Control("/sandbox/expire_token_after?sends=5");
    const std::vector<PushRecipient> recipients = Numbered(*openids_, 16);
    const Pushed run = Push(recipients, connections);

    EXPECT_EQ(run.result.stop, PushStop::kNone);
    EXPECT_EQ(run.renewed, std::vector<Text>{first});
    EXPECT_NE(run.result.token, first);
    ASSERT_EQ(run.outcomes.size(), recipients.size());
    for (const PushRecipient& r : recipients) {
      const PushOutcome* o = run.Of(r.index);
      ASSERT_NE(o, nullptr);
      EXPECT_TRUE(o->Accepted()) << r.index << ": " << o->errcode;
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
  PushJob job = Job(Recipients(10), 1);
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
  EXPECT_EQ(outcomes[2].kind, Kind::kRefused);
  EXPECT_EQ(result.stopOutcome.errcode, 42001);
  EXPECT_EQ(SendRequests(), 3u);
}

TEST_F(PushEngineTest, UsedUpQuotaStopsAfterTheMessagesInFlight) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    Control("/sandbox/quota?remaining=6");
    const Pushed run = Push(Numbered(*openids_, kFollowers), connections);

    EXPECT_EQ(run.result.stop, PushStop::kQuotaUsedUp);
    EXPECT_EQ(run.result.stopOutcome.errcode, 45009);
    EXPECT_EQ(Delivered().size(), 6u);
    // Outcomes for the leading recipients of the list: the six accepted,
    // then refusals; no more than the connections allow were in flight
    // when the first came.
    ASSERT_GE(run.outcomes.size(), 7u);
    EXPECT_LE(run.outcomes.size(), 6u + static_cast<std::size_t>(connections));
    std::set<std::size_t> indexes;
    std::size_t accepted = 0;
    for (const PushOutcome& o : run.outcomes) {
      indexes.insert(o.index);
      EXPECT_TRUE(o.errcode == 0 || o.errcode == 45009);
      accepted += o.Accepted() ? 1 : 0;
    }
    EXPECT_EQ(accepted, 6u);
    ASSERT_EQ(indexes.size(), run.outcomes.size());
    EXPECT_EQ(*indexes.rbegin(), 2 * (run.outcomes.size() - 1));
    EXPECT_EQ(SendRequests(), run.outcomes.size());
  }
}

// A message whose request went out whole and got no answer may have
// arrived: no reply, never sent twice.
TEST_F(PushEngineTest, AConnectionLostAfterTheRequestIsNoReplyAndNothingIsSentTwice) {
  const struct {
    const char* control;
    bool arrives;
  } cases[] = {
      {"/sandbox/drop_reply?openid=", true},         // taken, then the connection closes
      {"/sandbox/reset_connection?openid=", false},  // reset before the platform acts
  };
  for (const auto& c : cases) {
    for (int connections : {1, 4}) {
      SCOPED_TRACE(std::string(c.control) + " " + std::to_string(connections));
      ASSERT_TRUE(sandbox_->Reset());
      // Place 5 goes out on a connection kept from earlier messages, place
      // 0 on a fresh one (libcurl tries again on a fresh connection only
      // for a kept one).
      for (std::size_t place : {0u, 5u}) Control(c.control + (*openids_)[place]);
      const std::vector<PushRecipient> recipients = Numbered(*openids_, 12);
      const Pushed run = Push(recipients, connections);

      EXPECT_EQ(run.result.stop, PushStop::kNone);
      ASSERT_EQ(run.outcomes.size(), recipients.size());
      for (std::size_t i = 0; i < recipients.size(); ++i) {
        const PushOutcome* o = run.Of(recipients[i].index);
        ASSERT_NE(o, nullptr);
        if (i == 0 || i == 5) {
          EXPECT_EQ(o->kind, Kind::kNoReply) << i << ": " << o->errmsg;
          EXPECT_FALSE(o->errmsg.empty());
        } else {
          EXPECT_TRUE(o->Accepted()) << i;
        }
      }
      const std::vector<std::string> delivered = Delivered();
      for (std::size_t place : {0u, 5u})
        EXPECT_EQ(std::count(delivered.begin(), delivered.end(), (*openids_)[place]), c.arrives ? 1 : 0);
      EXPECT_EQ(delivered.size(), recipients.size() - (c.arrives ? 0 : 2));
      EXPECT_EQ(SendRequests(), recipients.size());
    }
  }
}

TEST_F(PushEngineTest, StoppingLetsTheMessagesInFlightFinishAndStartsNoMore) {
  for (int connections : {1, 8}) {
    SCOPED_TRACE(connections);
    ASSERT_TRUE(sandbox_->Reset());
    const Pushed run = Push(Recipients(20), connections, [] { return false; });
    EXPECT_EQ(run.result.stop, PushStop::kByUser);
    EXPECT_EQ(run.outcomes.size(), static_cast<std::size_t>(connections));
    EXPECT_EQ(SendRequests(), static_cast<std::size_t>(connections));
  }
}

// Nothing reaches the platform: not sent, each; five in a row stop the
// push and leave the rest without an outcome.
TEST_F(PushEngineTest, WhatNeverReachedThePlatformIsNotSent) {
  test::SandboxProcess plain;
  ASSERT_TRUE(plain.Start({"--followers", "4"})) << plain.Error();
  const std::string plainHttps = "https://" + plain.BaseUrl().substr(std::string("http://").size());
  const struct {
    const char* what;
    std::string apiBase;
    std::string caFile;
  } cases[] = {
      {"connection refused", "https://127.0.0.1:1", ""},
      {"certificate not trusted", sandbox_->BaseUrl(), ""},
      {"no TLS at the other end", plainHttps, ""},
  };
  for (const auto& c : cases) {
    for (const std::size_t count : {3u, 20u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(count));
      ASSERT_TRUE(sandbox_->Reset());
      PushJob job = Job(Numbered(*openids_, count), 2);
      job.apiBase = c.apiBase;
      job.caFile = c.caFile;
      const Pushed run = Push(job);
      for (const PushOutcome& o : run.outcomes) {
        EXPECT_EQ(o.kind, Kind::kNotSent) << o.index << ": " << o.errmsg;
        EXPECT_FALSE(o.errmsg.empty());
      }
      if (count == 3) {
        EXPECT_EQ(run.result.stop, PushStop::kNone);
        EXPECT_EQ(run.outcomes.size(), 3u);
      } else {
        EXPECT_EQ(run.result.stop, PushStop::kUnreachable);
        EXPECT_EQ(run.result.stopOutcome.kind, Kind::kNotSent);
        EXPECT_GE(run.outcomes.size(), 5u);
        EXPECT_LE(run.outcomes.size(), 6u);  // the fifth, and one in flight beside it
      }
      EXPECT_EQ(SendRequests(), 0u);
    }
  }
}

// A platform of its own, with every accepted message written to a file, for
// the tests that kill or freeze it.
class PushOutageTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        platform_.Start({"--followers", "400", "--latency-ms", "3", "--record", dir_.Path("accepted")}))
        << platform_.Error();
    token_ = platform_.FetchToken();
    openids_ = GetOpenids(platform_, token_);
    templateId_ = GetTemplateId(platform_, token_);
  }

  // Pushes to every follower with 4 connections; `after` runs once `n`
  // outcomes are in.
  Pushed Push(std::size_t n, const std::function<void()>& after, std::chrono::milliseconds silence) {
    Pushed run;
    PushJob job{.apiBase = platform_.BaseUrl(),
                .token = token_,
                .recipients = Numbered(openids_, openids_.size()),
                .connections = 4,
                .silence = silence};
    PushEvents events;
    events.outcome = [&](const PushOutcome& outcome) {
      run.outcomes.push_back(outcome);
      if (run.outcomes.size() == n) after();
    };
    run.result = RunPush(job, RecipientMessage({.template_id = templateId_}), events);
    return run;
  }

  test::TempDir dir_;
  test::SandboxProcess platform_;
  std::string token_;
  std::string templateId_;
  std::vector<std::string> openids_;
};

TEST_F(PushOutageTest, APlatformThatDiesMidPushStopsIt) {
  const Pushed run = Push(
      40, [&] { platform_.Process().Signal(SIGKILL); }, std::chrono::seconds(30));
  EXPECT_EQ(run.result.stop, PushStop::kUnreachable);
  EXPECT_EQ(run.result.stopOutcome.kind, Kind::kNotSent);
  // The rest of the list got no outcome. After the kill came the messages
  // in flight, those sent on kept connections found dead (no reply: they
  // went out), the five not sent in a row, and those in flight beside them.
  EXPECT_GE(run.Count(Kind::kNotSent), 5u);
  EXPECT_LE(run.outcomes.size(), 40u + 4u + 4u + 5u + 3u);
  std::size_t inARow = 0, most = 0;
  for (const PushOutcome& o : run.outcomes) {
    inARow = o.kind == Kind::kNotSent ? inARow + 1 : 0;
    most = std::max(most, inARow);
  }
  EXPECT_GE(most, 5u);
  // Whatever the platform took was reported accepted or no reply; nothing
  // it took is called not sent.
  const std::vector<std::string> taken = RecordedRecipients(dir_.Path("accepted"));
  for (const PushOutcome& o : run.outcomes) {
    const bool tookIt = std::find(taken.begin(), taken.end(), o.openid) != taken.end();
    if (o.kind == Kind::kNotSent) {
      EXPECT_FALSE(tookIt) << o.index;
    }
    if (o.kind == Kind::kAccepted) {
      EXPECT_TRUE(tookIt) << o.index;
    }
    // A message that went out is not said to have failed to connect: that
    // was libcurl's second try, not the message.
    if (o.kind == Kind::kNoReply) {
      EXPECT_NE(o.errmsg, "Couldn't connect to server") << o.index;
    }
  }
  EXPECT_GE(run.Count(Kind::kAccepted), 40u);
}

TEST_F(PushOutageTest, APlatformSilentTooLongStopsIt) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point frozen{};
  const Pushed run = Push(
      20,
      [&] {
        platform_.Process().Signal(SIGSTOP);
        frozen = Clock::now();
      },
      std::chrono::seconds(1));
  const auto waited = Clock::now() - frozen;
  platform_.Process().Signal(SIGCONT);
  EXPECT_EQ(run.result.stop, PushStop::kUnreachable);
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  // Replies already on their way still came; the messages in flight at the
  // stop went out whole: no reply, they may arrive. The rest got no outcome.
  ASSERT_GT(run.outcomes.size(), 20u);
  EXPECT_LT(run.outcomes.size(), 100u);
  EXPECT_EQ(run.outcomes.back().kind, Kind::kNoReply) << run.outcomes.back().errmsg;
  for (std::size_t i = 20; i < run.outcomes.size(); ++i)
    EXPECT_TRUE(run.outcomes[i].kind == Kind::kAccepted || run.outcomes[i].kind == Kind::kNoReply) << i;
}

}  // namespace
}  // namespace tplpush::account
