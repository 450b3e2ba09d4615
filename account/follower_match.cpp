#include "account/follower_match.h"

#include <algorithm>

#include "text/encoding.h"
#include "text/text_ops.h"

namespace tplpush::account {
namespace {

// In UTF-8, where a character's bytes never look like another's (in GB18030
// a second byte may be an ASCII letter), ASCII letters in lower case. ASCII
// text (every openid) is the same in both and is not converted.
Text SearchForm(const Text& programText) {
  const bool ascii = std::all_of(programText.begin(), programText.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  Text utf8 = ascii ? programText : text::GbkToUtf8(programText);
  std::transform(utf8.begin(), utf8.end(), utf8.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return utf8;
}

}  // namespace

FollowerSearch::FollowerSearch(const FollowerQuery& query, const std::map<long, Text>& tagNames)
    : tags_(query.tags), key_(SearchForm(text::TrimText(query.search))) {
  if (key_.empty()) return;
  for (const auto& [id, name] : tagNames)
    if (SearchForm(name).find(key_) != Text::npos) namedTags_.push_back(id);
}

bool FollowerSearch::Matches(const Follower& follower) const {
  const std::vector<long>& tags = follower.tagIds;
  if (!tags_.empty() && !tags_.Accepts(tags)) return false;
  if (key_.empty()) return true;
  if (SearchForm(follower.openid).find(key_) != Text::npos) return true;
  if (follower.remark && SearchForm(*follower.remark).find(key_) != Text::npos) return true;
  return std::any_of(tags.begin(), tags.end(),
                     [&](long id) { return std::binary_search(namedTags_.begin(), namedTags_.end(), id); });
}

bool FollowerMatches(const Follower& follower, const FollowerQuery& query,
                     const std::map<long, Text>& tagNames) {
  return FollowerSearch(query, tagNames).Matches(follower);
}

}  // namespace tplpush::account
