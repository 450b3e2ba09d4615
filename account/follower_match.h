#pragma once
// Which followers the list shows: those the tags chosen let through
// (tag_filter.h) and matching the search text typed.
#include <map>
#include <optional>
#include <vector>

#include "account/roster.h"
#include "account/tag_filter.h"
#include "text/types.h"

namespace tplpush::account {

struct FollowerQuery {
  TagFilter tags{};  // empty: every follower
  Text search{};     // program text; "" matches everyone
};

// A query made ready to judge many followers: the search text converted
// once, and the tags whose name holds it found once.
class FollowerSearch {
 public:
  // `tagNames`: the account's tags, id -> name (program text).
  FollowerSearch(const FollowerQuery& query, const std::map<long, Text>& tagNames);

  // True when the query lets every follower through.
  bool ShowsAll() const { return tags_.empty() && key_.empty(); }
  // True when `follower`'s tags are as the query's filter wants and its openid, its
  // remark or the name of one of its tags holds the search text (blanks
  // around it removed), letters compared without case.
  bool Matches(const Follower& follower) const;

 private:
  TagFilter tags_;
  Text key_;                     // UTF-8, ASCII letters in lower case
  std::vector<long> namedTags_;  // sorted
};

// FollowerSearch(query, tagNames).Matches(follower).
bool FollowerMatches(const Follower& follower, const FollowerQuery& query,
                     const std::map<long, Text>& tagNames);

}  // namespace tplpush::account
