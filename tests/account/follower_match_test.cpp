// Which followers a tag and a search text select.
#include "account/follower_match.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

TEST(FollowerMatches, ByTagAndByOpenidRemarkOrTagName) {
  const std::map<long, Text> tagNames = {{2, G("星标组")}, {100, G("VIP客户")}};
  Follower withRemark{.openid = "oAbCd123", .remark = G("张三（北京）"), .tagIds = {2}};
  Follower noRemark{.openid = "oXyZ999", .tagIds = {100, 5}};
  Follower bare{.openid = "oBare", .remark = Text()};
  // A GB18030 character whose second byte is an ASCII letter
  // ("乤" is 81 61, "a"): a byte search would find "a" in it.
  Follower trailByte{.openid = "o1", .remark = G("乤")};
  struct Case {
    const Follower* follower;
    std::optional<long> tag;
    const char* search;
    bool matches;
  } cases[] = {
      {&withRemark, std::nullopt, "", true},
      {&withRemark, 2, "", true},
      {&withRemark, 100, "", false},
      {&noRemark, 100, "", true},
      {&noRemark, 5, "", true},  // a tag the list does not name
      {&bare, 2, "", false},
      {&withRemark, std::nullopt, "abcd", true},  // openid, letters without case
      {&withRemark, std::nullopt, "ABCD1", true},
      {&withRemark, std::nullopt, "北京", true},  // remark
      {&withRemark, std::nullopt, " 张三 ", true},
      {&withRemark, std::nullopt, "星标", true},  // tag name
      {&withRemark, std::nullopt, "vip", false},
      {&noRemark, std::nullopt, "vip客", true},
      {&noRemark, 2, "vip", false},  // the tag first
      {&noRemark, 100, "oxyz", true},
      {&bare, std::nullopt, "zzz", false},
      {&trailByte, std::nullopt, "a", false},
      {&trailByte, std::nullopt, "乤", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.follower->openid + " " + (c.tag ? std::to_string(*c.tag) : "-") + " [" + c.search + "]");
    const FollowerQuery query{.tagId = c.tag, .search = G(c.search)};
    EXPECT_EQ(FollowerMatches(*c.follower, query, tagNames), c.matches);
  }
}

}  // namespace
}  // namespace tplpush::account
