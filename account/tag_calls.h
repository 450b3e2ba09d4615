#pragma once
// The account's follower tags: the list of tags, and the followers of one tag.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "account/call_check.h"
#include "account/endpoints.h"
#include "text/types.h"

namespace tplpush::account {

struct FollowerTag {
  int id = 0;
  Text name{};            // program text
  std::size_t count = 0;  // followers carrying it, as the platform counts them
};

struct TagList {
  std::vector<FollowerTag> tags{};  // in the platform's order
  std::optional<CallFailure> failure{};
};

// GET tags/get.
TagList FetchTagList(const Text& apiBase, const std::string& caFile, const Text& token);

struct TagFollowers {
  std::vector<Text> openids{};           // in the platform's order, each once
  std::optional<CallFailure> failure{};  // why the pages stopped early (openids holds those read)
};

// POST user/tag/get for tag `tagId`, page after page (up to 10,000 openids
// each, continuing from the last openid of the page before) until a page
// brings nothing new.
TagFollowers FetchTagFollowers(const Text& apiBase, const std::string& caFile, const Text& token, int tagId);

// Reads one reply of each call; exposed for tests. nullopt when the reply
// has not the call's shape.
std::optional<std::vector<FollowerTag>> ReadTagList(std::string_view utf8);
struct TagFollowersPage {
  std::vector<Text> openids;
  Text nextOpenid;
};
std::optional<TagFollowersPage> ReadTagFollowersPage(std::string_view utf8);

}  // namespace tplpush::account
