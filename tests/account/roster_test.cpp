// The roster: followers found by openid whatever changes, and a view told
// of every change in the order a Qt model needs.
#include "account/roster.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tplpush::account {
namespace {

// Records what the roster tells, one word per call.
class Log : public RosterObserver {
 public:
  std::vector<std::string> calls;
  void RosterAboutToReset() override { calls.push_back("about-to-reset"); }
  void RosterReset() override { calls.push_back("reset"); }
  void FollowersAboutToAppend(std::size_t first, std::size_t count) override {
    calls.push_back("about-to-append " + std::to_string(first) + "+" + std::to_string(count));
  }
  void FollowersAppended(std::size_t first, std::size_t count) override {
    calls.push_back("appended " + std::to_string(first) + "+" + std::to_string(count));
  }
  void FollowersChanged(std::size_t first, std::size_t count) override {
    calls.push_back("changed " + std::to_string(first) + "+" + std::to_string(count));
  }
};

std::vector<Text> Openids(const Roster& roster) {
  std::vector<Text> openids;
  for (std::size_t i = 0; i < roster.size(); ++i) openids.push_back(roster.at(i).openid);
  return openids;
}

TEST(Roster, AFollowerIsFoundByOpenidAndHeldOnce) {
  Roster roster;
  roster.Replace(std::vector<Text>{"oA", "oB", "oA", "", "oC"});
  EXPECT_EQ(Openids(roster), (std::vector<Text>{"oA", "oB", "", "oC"}));
  EXPECT_EQ(roster.Find("oC"), 3u);
  EXPECT_EQ(roster.Find(""), std::nullopt);
  EXPECT_EQ(roster.Find("oZ"), std::nullopt);
  EXPECT_FALSE(roster.at(0).remark);  // not fetched
  EXPECT_EQ(roster.Append("oB"), 1u);
  EXPECT_EQ(roster.Append("oD"), 4u);
  EXPECT_EQ(roster.Append(""), 5u);  // rows without an openid are all kept
  EXPECT_EQ(roster.size(), 6u);
}

// Renaming keeps every search right: with openids held once, and when two
// followers come to share one (the first is found, until it moves on).
TEST(Roster, RenamedFollowersAreFoundUnderTheirNewOpenid) {
  Roster roster;
  roster.Replace(std::vector<Text>{"o1", "o2", "o3"});
  roster.SetOpenid(1, "o2b");
  EXPECT_EQ(roster.Find("o2"), std::nullopt);
  EXPECT_EQ(roster.Find("o2b"), 1u);

  roster.SetOpenid(2, "o1");  // now shared with follower 0
  EXPECT_EQ(roster.Find("o1"), 0u);
  EXPECT_EQ(roster.Find("o3"), std::nullopt);
  roster.SetOpenid(0, "o0");
  EXPECT_EQ(roster.Find("o1"), 2u);
  EXPECT_EQ(roster.Find("o0"), 0u);
  roster.SetOpenid(5, "ignored");  // no such follower
  EXPECT_EQ(roster.size(), 3u);
}

TEST(Roster, ValuesTicksAndOutcomesBelongToTheirFollower) {
  Roster roster;
  std::vector<Follower> rows(2);
  rows[0].openid = "oA";
  rows[0].values = {"张三", "1001"};
  rows[1].openid = "oB";
  rows[1].values = {"李四"};  // a short row is filled with ""
  roster.Replace(std::move(rows), {"姓名", "单号"});
  EXPECT_EQ(roster.Value(0, "单号"), Text("1001"));
  EXPECT_EQ(roster.Value(1, "单号"), Text());
  EXPECT_EQ(roster.Value(1, "金额"), std::nullopt);
  roster.SetValue(1, 1, "1002");
  EXPECT_EQ(roster.Value(1, "单号"), Text("1002"));

  roster.TickAll(true);
  roster.SetTicked(0, false);
  EXPECT_EQ(roster.Ticked(), (std::vector<std::size_t>{1}));
  roster.SetOutcome(1, {.kind = PushOutcomeKind::kRefused, .errcode = 43004, .text = "x"});
  ASSERT_TRUE(roster.at(1).outcome);
  EXPECT_EQ(roster.at(1).outcome->errcode, 43004);
  EXPECT_FALSE(roster.at(0).outcome);
  roster.ClearOutcome(1);
  EXPECT_FALSE(roster.at(1).outcome);
}

// The count of ticked followers stays what Ticked() gives through every
// change, and the count of tick changes moves whenever a tick or the
// followers did, never for a remark.
TEST(Roster, TheTickedCountFollowsEveryChange) {
  Roster roster;
  std::vector<Follower> rows(3);
  rows[0].openid = "oA";
  rows[0].ticked = true;
  rows[1].openid = "oA";  // a repeat, left out with its tick
  rows[1].ticked = true;
  rows[2].openid = "oB";
  const struct {
    const char* step;
    std::function<void()> change;
    bool ticksMove;
  } steps[] = {
      {"a file's followers", [&] { roster.Replace(std::move(rows), {}); }, true},
      {"one more", [&] { roster.Append("oC"); }, true},
      {"one already held", [&] { roster.Append("oA"); }, false},
      {"a tick", [&] { roster.SetTicked(2, true); }, true},
      {"the same tick", [&] { roster.SetTicked(2, true); }, false},
      {"no such follower", [&] { roster.SetTicked(9, true); }, false},
      {"a remark", [&] { roster.SetRemark(1, Text("备注")); }, false},
      {"an untick", [&] { roster.SetTicked(0, false); }, true},
      {"all ticked", [&] { roster.TickAll(true); }, true},
      {"all unticked", [&] { roster.TickAll(false); }, true},
      {"a list from the platform",
       [&] {
         roster.Replace(std::vector<Text>{"oX", "oY"});
       },
       true},
      {"held ticks",
       [&] {
         const HeldRosterChanges held(roster);
         roster.SetTicked(0, true);
         roster.SetTicked(1, true);
       },
       true},
      {"none", [&] { roster.Clear(); }, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    const std::size_t before = roster.TickChanges();
    s.change();
    EXPECT_EQ(roster.TickedCount(), roster.Ticked().size());
    EXPECT_EQ(roster.TickChanges() != before, s.ticksMove);
  }
}

TEST(Roster, TheViewIsToldBeforeAndAfterAsAModelNeeds) {
  Roster roster;
  Log log;
  roster.SetObserver(&log);
  roster.Replace(std::vector<Text>{"oA", "oB"});
  roster.Append("oC");
  roster.Append("oA");  // held already: nothing changes
  roster.SetRemark(1, Text("备注"));
  roster.SetTicked(2, true);
  roster.SetTicked(2, true);  // no change, no call
  roster.TickAll(false);
  roster.Clear();
  roster.TickAll(true);  // nobody to tick
  EXPECT_EQ(log.calls, (std::vector<std::string>{"about-to-reset", "reset", "about-to-append 2+1",
                                                 "appended 2+1", "changed 1+1", "changed 2+1", "changed 0+3",
                                                 "about-to-reset", "reset"}));
}

// Held changes reach the view as one range when told; a new list drops them.
TEST(Roster, HeldChangesAreToldAsOneRange) {
  Roster roster;
  Log log;
  roster.Replace(std::vector<Text>{"oA", "oB", "oC", "oD", "oE"});
  roster.SetObserver(&log);
  {
    HeldRosterChanges held(roster);
    roster.SetTicked(3, true);
    roster.SetOutcome(1, {.text = "ok"});
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(roster.at(3).ticked);  // the data changes at once
    held.Tell();
    roster.SetRemark(4, Text("备注"));
    roster.HoldChanges();  // nested: the outer hold tells
    roster.SetRemark(0, Text("备注"));
    roster.TellChanges();
    EXPECT_EQ(log.calls.size(), 1u);
  }
  roster.HoldChanges();
  roster.SetTicked(2, true);
  roster.Replace(std::vector<Text>{"oX"});
  roster.TellChanges();  // nothing of the old list is told
  roster.TellChanges();  // more tells than holds: nothing
  roster.SetTicked(0, true);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"changed 1+3", "changed 0+5", "about-to-reset", "reset",
                                                 "changed 0+1"}));
}

}  // namespace
}  // namespace tplpush::account
