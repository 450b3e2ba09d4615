#pragma once
// Which followers the list shows: those of the tag chosen and matching the
// search text typed.
#include <map>
#include <optional>
#include <vector>

#include "account/roster.h"
#include "text/types.h"

namespace tplpush::account {

struct FollowerQuery {
  std::optional<long> tagId{};  // nullopt: every follower
  Text search{};                // program text; "" matches everyone
};

// A query made ready to judge many followers: the search text converted
// once, and the tags whose name holds it found once.
class FollowerSearch {
 public:
  // `tagNames`: the account's tags, id -> name (program text).
  FollowerSearch(const FollowerQuery& query, const std::map<long, Text>& tagNames);

  // True when the query lets every follower through.
  bool ShowsAll() const { return !tagId_ && key_.empty(); }
  // True when `follower` carries the query's tag (if any) and its openid, its
  // remark or the name of one of its tags holds the search text (blanks
  // around it removed), letters compared without case.
  bool Matches(const Follower& follower) const;

 private:
  std::optional<long> tagId_;
  Text key_;                     // UTF-8, ASCII letters in lower case
  std::vector<long> namedTags_;  // sorted
};

// FollowerSearch(query, tagNames).Matches(follower).
bool FollowerMatches(const Follower& follower, const FollowerQuery& query,
                     const std::map<long, Text>& tagNames);

}  // namespace tplpush::account
