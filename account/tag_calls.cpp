/*
 * Fetches the account's follower tags, and the followers of one tag, from the platform and reads
 * their JSON replies. FetchTagList makes one call through CallPlatform and reads the reply with
 * ReadTagList. FetchTagFollowers posts page after page, reads each with ReadTagFollowersPage and
 * carries the returned next_openid into the next request. Names and openids are converted from
 * UTF-8 to program text. A reply of the wrong shape becomes a failure described as an unexpected
 * reply.
 */
#include "account/tag_calls.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "account/failure_text.h"
#include "account/platform_call.h"
#include "account/recipient_message.h"
#include "text/encoding.h"

namespace tplpush::account {

std::optional<std::vector<FollowerTag>> ReadTagList(std::string_view utf8) {
  // Parsing runs without exceptions: bad JSON yields a discarded value, which is checked for next.
  const nlohmann::json reply = nlohmann::json::parse(utf8, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  const auto tags = reply.find("tags");
  if (tags == reply.end() || !tags->is_array()) return std::nullopt;
  std::vector<FollowerTag> list;
  for (const auto& tag : *tags) {
    if (!tag.is_object()) continue;
    const auto id = tag.find("id");
    const auto name = tag.find("name");
    // An entry without an integer id or a string name is skipped rather than failing the whole
    // list. count falls back to 0 when it is missing or not unsigned.
    if (id == tag.end() || !id->is_number_integer() || name == tag.end() || !name->is_string()) continue;
    const auto count = tag.find("count");
    list.push_back(
        {.id = id->get<int>(),
         .name = text::Utf8ToGbk(name->get<std::string>()),
         .count = count != tag.end() && count->is_number_unsigned() ? count->get<std::size_t>() : 0});
  }
  return list;
}

std::optional<TagFollowersPage> ReadTagFollowersPage(std::string_view utf8) {
  const nlohmann::json reply = nlohmann::json::parse(utf8, nullptr, false);
  // Only "count" is required. A missing "data" or "openid" gives a page with no openids, and a
  // missing next_openid leaves nextOpenid empty.
  if (reply.is_discarded() || !reply.is_object() || !reply.contains("count")) return std::nullopt;
  TagFollowersPage page;
  const auto data = reply.find("data");
  if (data != reply.end() && data->is_object()) {
    const auto openids = data->find("openid");
    if (openids != data->end() && openids->is_array())
      for (const auto& openid : *openids)
        if (openid.is_string()) page.openids.push_back(text::Utf8ToGbk(openid.get<std::string>()));
  }
  const auto next = reply.find("next_openid");
  if (next != reply.end() && next->is_string()) page.nextOpenid = text::Utf8ToGbk(next->get<std::string>());
  return page;
}

TagList FetchTagList(const Text& apiBase, const std::string& caFile, const Text& token) {
  const Text url = TagListUrl(apiBase, token);
  // The body is null: the tag list is requested without one.
  PlatformReply reply = CallPlatform(url, nullptr, caFile);
  if (reply.failure) return {.failure = std::move(reply.failure)};
  auto tags = ReadTagList(reply.utf8);
  if (!tags) return {.failure = CallFailure{.text = DescribeUnexpectedReply(url, "200")}};
  return {.tags = std::move(*tags)};
}

TagFollowers FetchTagFollowers(const Text& apiBase, const std::string& caFile, const Text& token, int tagId) {
  TagFollowers result;
  const Text url = TagFollowersUrl(apiBase, token);
  // Openids already taken are remembered across all pages, so the result holds each openid once.
  std::unordered_set<Text> seen;
  Text next;
  for (;;) {
    // next starts empty for the first page. It is turned back into UTF-8 and escaped as JSON
    // string content.
    const std::string body = "{\"tagid\":" + std::to_string(tagId) + ",\"next_openid\":\"" +
                             JsonStringContent(text::GbkToUtf8(next)) + "\"}";
    PlatformReply reply = CallPlatform(url, &body, caFile);
    if (reply.failure) {
      result.failure = std::move(reply.failure);
      break;
    }
    std::optional<TagFollowersPage> page = ReadTagFollowersPage(reply.utf8);
    if (!page) {
      result.failure = CallFailure{.text = DescribeUnexpectedReply(url, "200")};
      break;
    }
    std::size_t added = 0;
    for (Text& openid : page->openids) {
      // Empty openids and ones seen on earlier pages are dropped and not counted as added.
      if (openid.empty() || !seen.insert(openid).second) continue;
      result.openids.push_back(std::move(openid));
      ++added;
    }
    // A page that brings nothing new ends the list, so a platform that
    // repeats itself cannot keep the loop going.
    if (added == 0 || page->nextOpenid.empty()) break;
    next = std::move(page->nextOpenid);
  }
  return result;
}

}  // namespace tplpush::account
