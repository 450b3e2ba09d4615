#pragma once
// Which followers the list shows: those of the tag chosen and matching the
// search text typed.
#include <map>
#include <optional>

#include "account/roster.h"
#include "text/types.h"

namespace tplpush::account {

struct FollowerQuery {
  std::optional<long> tagId{};  // nullopt: every follower
  Text search{};                // program text; "" matches everyone
};

// The search text in the form FollowerMatches compares: UTF-8, ASCII letters
// in lower case, blanks around it removed.
Text SearchKey(const Text& search);

// True when `follower` carries the query's tag (if any) and its openid, its
// remark or the name of one of its tags (`tagNames`: id -> name) holds the
// search text, letters compared without case. `searchKey` is SearchKey of the
// query's search text.
bool FollowerMatches(const Follower& follower, const FollowerQuery& query, const Text& searchKey,
                     const std::map<long, Text>& tagNames);

}  // namespace tplpush::account
