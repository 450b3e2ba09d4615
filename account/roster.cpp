/*
 * Keeps followers in a vector with an openid-to-index map for lookup. shared_ counts followers
 * whose openid an earlier one holds, which decides whether SetOpenid can patch the map or must
 * rebuild it. Changes to single followers go through Changed, which tells the observer at once or
 * widens the held range that the outermost TellChanges reports. Replace tells the observer before
 * and after and drops any held range.
 */
#include "account/roster.h"

#include <algorithm>
#include <utility>

namespace tplpush::account {

void Roster::Replace(const std::vector<Text>& openids) {
  std::vector<Follower> followers;
  followers.reserve(openids.size());
  for (const Text& openid : openids) followers.push_back({.openid = openid});
  Replace(std::move(followers), {});
}

void Roster::Replace(std::vector<Follower> followers, std::vector<Text> valueNames) {
  if (observer_ != nullptr) observer_->RosterAboutToReset();
  followers_.clear();
  byOpenid_.clear();
  // The new list starts with no shared openids, since repeats are dropped below.
  shared_ = 0;
  byOpenid_.reserve(followers.size());
  tickedCount_ = 0;
  // Counted even when nothing is ticked, since the followers themselves change.
  ++tickChanges_;
  for (Follower& f : followers) {
    // A repeated nonempty openid is skipped at its later place; empty openids are never indexed,
    // so all of them are kept. Example: a, b, a, "" gives a, b, "".
    if (!f.openid.empty() && !byOpenid_.emplace(f.openid, followers_.size()).second) continue;
    // Values are padded or cut to one per value name.
    f.values.resize(valueNames.size());
    if (f.ticked) ++tickedCount_;
    followers_.push_back(std::move(f));
  }
  valueNames_ = std::move(valueNames);
  // The held range is dropped; holding_ is untouched, so nested holds still balance.
  heldFirst_ = heldEnd_ = 0;
  if (observer_ != nullptr) observer_->RosterReset();
}

void Roster::Clear() { Replace(std::vector<Follower>{}, {}); }

std::size_t Roster::Append(const Text& openid) {
  // A known nonempty openid returns its index and changes nothing; Find never matches an empty
  // openid, so each appended one is a new follower.
  if (const auto known = Find(openid)) return *known;
  const std::size_t index = followers_.size();
  ++tickChanges_;
  if (observer_ != nullptr) observer_->FollowersAboutToAppend(index, 1);
  followers_.push_back({.openid = openid, .values = std::vector<Text>(valueNames_.size())});
  if (!openid.empty()) byOpenid_.emplace(openid, index);
  if (observer_ != nullptr) observer_->FollowersAppended(index, 1);
  return index;
}

std::optional<std::size_t> Roster::Find(const Text& openid) const {
  if (openid.empty()) return std::nullopt;
  const auto it = byOpenid_.find(openid);
  if (it == byOpenid_.end()) return std::nullopt;
  return it->second;
}

std::optional<Text> Roster::Value(std::size_t index, const Text& name) const {
  if (index >= followers_.size()) return std::nullopt;
  for (std::size_t c = 0; c < valueNames_.size(); ++c)
    if (valueNames_[c] == name) return followers_[index].values[c];
  return std::nullopt;
}

// While every openid is held once only this follower's entry changes; a
// shared openid has the index built anew, so that a search finds the first
// follower holding it.
void Roster::SetOpenid(std::size_t index, const Text& openid) {
  if (index >= followers_.size() || followers_[index].openid == openid) return;
  Text& held = followers_[index].openid;
  if (shared_ == 0) {
    // With no shared openid the old key belongs to this follower alone, so it can be erased.
    if (!held.empty()) byOpenid_.erase(held);
    held = openid;
    // When another follower already holds the new openid, the index is rebuilt so the first holder
    // keeps it and shared_ is counted anew.
    if (!openid.empty() && !byOpenid_.emplace(openid, index).second) Reindex();
  } else {
    held = openid;
    Reindex();
  }
  Changed(index);
}

void Roster::Reindex() {
  byOpenid_.clear();
  shared_ = 0;
  for (std::size_t i = 0; i < followers_.size(); ++i) {
    if (followers_[i].openid.empty()) continue;
    // Later holders of an openid are counted in shared_ but not indexed.
    if (!byOpenid_.emplace(followers_[i].openid, i).second) ++shared_;
  }
}

void Roster::SetRemark(std::size_t index, std::optional<Text> remark) {
  if (index >= followers_.size()) return;
  followers_[index].remark = std::move(remark);
  Changed(index);
}

void Roster::SetTagIds(std::size_t index, std::vector<long> tagIds) {
  if (index >= followers_.size()) return;
  followers_[index].tagIds = std::move(tagIds);
  Changed(index);
}

void Roster::SetTicked(std::size_t index, bool ticked) {
  if (index >= followers_.size() || followers_[index].ticked == ticked) return;
  followers_[index].ticked = ticked;
  // The early return on an unchanged tick keeps tickedCount_ exact.
  tickedCount_ = ticked ? tickedCount_ + 1 : tickedCount_ - 1;
  ++tickChanges_;
  Changed(index);
}

void Roster::SetValue(std::size_t index, std::size_t column, const Text& value) {
  if (index >= followers_.size() || column >= valueNames_.size()) return;
  followers_[index].values[column] = value;
  Changed(index);
}

void Roster::SetOutcome(std::size_t index, FollowerOutcome outcome) {
  if (index >= followers_.size()) return;
  // Replaces any earlier outcome, which is freed.
  followers_[index].outcome = std::make_unique<FollowerOutcome>(std::move(outcome));
  Changed(index);
}

void Roster::ClearOutcome(std::size_t index) {
  if (index >= followers_.size() || !followers_[index].outcome) return;
  followers_[index].outcome.reset();
  Changed(index);
}

void Roster::Changed(std::size_t index) {
  if (holding_ == 0) {
    if (observer_ != nullptr) observer_->FollowersChanged(index, 1);
  } else if (heldFirst_ == heldEnd_) {
    heldFirst_ = index;
    heldEnd_ = index + 1;
  } else {
    heldFirst_ = std::min(heldFirst_, index);
    heldEnd_ = std::max(heldEnd_, index + 1);
  }
}

void Roster::TellChanges() {
  // Only the outermost call reports; a call without a hold, or with nothing held, does nothing.
  if (holding_ == 0 || --holding_ > 0 || heldFirst_ == heldEnd_) return;
  const std::size_t first = heldFirst_;
  // The end is clamped to the roster's size before telling.
  const std::size_t end = std::min(heldEnd_, followers_.size());
  heldFirst_ = heldEnd_ = 0;
  if (observer_ != nullptr && first < end) observer_->FollowersChanged(first, end - first);
}

void Roster::TickAll(bool ticked) {
  // Tells one range covering all followers at once, even while changes are held.
  for (Follower& f : followers_) f.ticked = ticked;
  tickedCount_ = ticked ? followers_.size() : 0;
  ++tickChanges_;
  if (observer_ != nullptr && !followers_.empty()) observer_->FollowersChanged(0, followers_.size());
}

std::vector<std::size_t> Roster::Ticked() const {
  std::vector<std::size_t> ticked;
  for (std::size_t i = 0; i < followers_.size(); ++i)
    if (followers_[i].ticked) ticked.push_back(i);
  return ticked;
}

}  // namespace tplpush::account
