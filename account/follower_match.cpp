#include "account/follower_match.h"

#include <algorithm>

#include "text/encoding.h"
#include "text/text_ops.h"

namespace tplpush::account {
namespace {

void LowerAscii(Text& s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

// Compared in UTF-8, where a character's bytes never look like another's:
// in GB18030 a second byte may be an ASCII letter.
bool Holds(const Text& programText, const Text& key) {
  Text utf8 = text::GbkToUtf8(programText);
  LowerAscii(utf8);
  return utf8.find(key) != Text::npos;
}

}  // namespace

Text SearchKey(const Text& search) {
  Text key = text::GbkToUtf8(text::TrimText(search));
  LowerAscii(key);
  return key;
}

bool FollowerMatches(const Follower& follower, const FollowerQuery& query, const Text& searchKey,
                     const std::map<long, Text>& tagNames) {
  if (query.tagId &&
      std::find(follower.tagIds.begin(), follower.tagIds.end(), *query.tagId) == follower.tagIds.end())
    return false;
  if (searchKey.empty()) return true;
  if (Holds(follower.openid, searchKey)) return true;
  if (follower.remark && Holds(*follower.remark, searchKey)) return true;
  return std::any_of(follower.tagIds.begin(), follower.tagIds.end(), [&](long id) {
    const auto name = tagNames.find(id);
    return name != tagNames.end() && Holds(name->second, searchKey);
  });
}

}  // namespace tplpush::account
