#pragma once
// The account's followers as records: the one place a follower lives while
// the program runs. The window shows it (one row per follower, in roster
// order); the handlers read and change it. A follower is found by its
// openid, never by where the window shows it.
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "account/push_engine.h"
#include "text/types.h"

namespace tplpush::account {

// What became of the last message sent to a follower, and how the window
// shows it.
struct FollowerOutcome {
  PushOutcomeKind kind = PushOutcomeKind::kNotSent;
  long errcode = 0;    // a reply's errcode
  Text errmsg{};       // the reply's errmsg; without a reply, what went wrong
  Text msgid{};        // "" when the platform gave none
  std::time_t time{};  // when it was known
  Text text{};         // the list's cell
  Text tip{};          // and its tooltip
};

struct Follower {
  Text openid{};
  std::optional<Text> remark{};  // nullopt: not fetched yet
  std::vector<long> tagIds{};
  std::vector<Text> values{};  // one per Roster::ValueNames(), "" for none
  bool ticked = false;
  // Kept apart: most followers never have one.
  std::unique_ptr<FollowerOutcome> outcome{};
};

// Told of every change, so that a view can follow: the changes that add or
// replace followers before and after, the others after. Indexes are roster
// positions.
class RosterObserver {
 public:
  virtual ~RosterObserver() = default;
  virtual void RosterAboutToReset() = 0;
  virtual void RosterReset() = 0;  // everything may have changed
  virtual void FollowersAboutToAppend(std::size_t first, std::size_t count) = 0;
  virtual void FollowersAppended(std::size_t first, std::size_t count) = 0;
  // The fields of followers first .. first + count - 1.
  virtual void FollowersChanged(std::size_t first, std::size_t count) = 0;
};

class Roster {
 public:
  Roster() = default;
  Roster(const Roster&) = delete;
  Roster& operator=(const Roster&) = delete;

  // The observer (null for none) must outlive the roster or be replaced.
  void SetObserver(RosterObserver* observer) { observer_ = observer; }

  // A new list of followers, in order, nothing known of them but their
  // openids; a repeated openid counts once, at its first place.
  void Replace(const std::vector<Text>& openids);
  // Followers with their own values (columns named by `valueNames`), as a
  // file gives them; repeats count once as above.
  void Replace(std::vector<Follower> followers, std::vector<Text> valueNames);
  void Clear();
  // One more follower at the end; its index. An openid already held (other
  // than "") is not added again: its index is given.
  std::size_t Append(const Text& openid);

  std::size_t size() const { return followers_.size(); }
  bool empty() const { return followers_.empty(); }
  const Follower& at(std::size_t index) const { return followers_.at(index); }
  std::optional<std::size_t> Find(const Text& openid) const;
  const std::vector<Text>& ValueNames() const { return valueNames_; }
  // The value named `name` of follower `index`; nullopt when there is no
  // such column.
  std::optional<Text> Value(std::size_t index, const Text& name) const;

  // Changes to one follower; an index out of range changes nothing.
  void SetOpenid(std::size_t index, const Text& openid);
  void SetRemark(std::size_t index, std::optional<Text> remark);
  void SetTagIds(std::size_t index, std::vector<long> tagIds);
  void SetTicked(std::size_t index, bool ticked);
  void SetValue(std::size_t index, std::size_t column, const Text& value);  // column of ValueNames()
  void SetOutcome(std::size_t index, FollowerOutcome outcome);
  void ClearOutcome(std::size_t index);
  // Every follower's tick at once (one change for the observer).
  void TickAll(bool ticked);

  // The ticked followers' indexes, in order.
  std::vector<std::size_t> Ticked() const;
  // How many followers are ticked.
  std::size_t TickedCount() const { return tickedCount_; }
  // Counts the calls that changed a tick or the followers themselves: a
  // view that shows the ticks has nothing to count again while it stays
  // the same.
  std::size_t TickChanges() const { return tickChanges_; }

  // Between HoldChanges and TellChanges the changes to single followers are
  // made at once but told the observer once, as the one range that holds
  // them (a push changes hundreds of followers between two repaints).
  // A new list of followers drops what was held; the calls nest.
  void HoldChanges() { ++holding_; }
  void TellChanges();

 private:
  void Reindex();
  void Changed(std::size_t index);

  std::vector<Follower> followers_;
  std::vector<Text> valueNames_;
  std::unordered_map<Text, std::size_t> byOpenid_;
  std::size_t shared_ = 0;  // followers whose openid an earlier one holds too
  RosterObserver* observer_ = nullptr;
  int holding_ = 0;
  std::size_t tickedCount_ = 0;
  std::size_t tickChanges_ = 0;
  std::size_t heldFirst_ = 0;
  std::size_t heldEnd_ = 0;  // heldFirst_ == heldEnd_: nothing held
};

// Holds a roster's change notices while it lives (Roster::HoldChanges).
class HeldRosterChanges {
 public:
  explicit HeldRosterChanges(Roster& roster) : roster_(roster) { roster_.HoldChanges(); }
  ~HeldRosterChanges() { roster_.TellChanges(); }
  HeldRosterChanges(const HeldRosterChanges&) = delete;
  HeldRosterChanges& operator=(const HeldRosterChanges&) = delete;

  // Tells what is held so far and goes on holding.
  void Tell() {
    roster_.TellChanges();
    roster_.HoldChanges();
  }

 private:
  Roster& roster_;
};

}  // namespace tplpush::account
