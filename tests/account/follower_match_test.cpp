// Which followers a tag and a search text select.
#include "account/follower_match.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Turns a UTF-8 literal into GBK Text. Remarks, tag names and search texts are all compared in
// GBK, so every literal here passes through this first.
Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

// Each row is one call to FollowerMatches. A missing tag means no tag condition and an empty
// search means no text condition. When both are given, both must hold: noRemark's tag 100 is named
// "VIP客户", but with tag 2 asked for, the search "vip" fails first. Searches ignore letter case
// ("ABCD1" finds "oAbCd123"), need not match the surrounding spaces of " 张三 ", and match GBK
// characters whole rather than byte by byte.
TEST(FollowerMatches, ByTagAndByOpenidRemarkOrTagName) {
  // Tag 5 is left out of this map on purpose. The noRemark cases then show that an unnamed tag
  // still selects by its id, while giving no name that a search could hit.
  const std::map<long, Text> tagNames = {{2, G("星标组")}, {100, G("VIP客户")}};
  Follower withRemark{.openid = "oAbCd123", .remark = G("张三（北京）"), .tagIds = {2}};
  Follower noRemark{.openid = "oXyZ999", .tagIds = {100, 5}};
  // bare has no tags and an empty remark, so a tag condition always rejects it and only its openid
  // can answer a search.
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
    FollowerQuery query{.search = G(c.search)};
    // One tag goes in as an all-of list with a single id.
    if (c.tag) query.tags.all = {*c.tag};
    EXPECT_EQ(FollowerMatches(*c.follower, query, tagNames), c.matches);
  }
}

// Several tags as one choice, as written after --to and as asked of a
// follower's tags.
TEST(TagFilter, WrittenChoicesReadAsTheyAreMeant) {
  // "+" joins names that must all be present, "," joins names of which any will do, and a leading
  // "-" marks a name that must be absent. A backslash keeps "+" or "," inside a name, and a "-"
  // not followed by "tag:" stays part of the name.
  const struct {
    const char* written;
    std::vector<std::string> all, any, none;
  } cases[] = {
      {"tag:学员", {"学员"}, {}, {}},
      {"tag:学员+tag:城东校区", {"学员", "城东校区"}, {}, {}},
      {"tag:学员,tag:家长", {}, {"学员", "家长"}, {}},
      {"-tag:已毕业", {}, {}, {"已毕业"}},
      {"tag:学员+tag:城东校区-tag:已毕业", {"学员", "城东校区"}, {}, {"已毕业"}},
      {"tag:学员,-tag:已毕业,tag:家长", {}, {"学员", "家长"}, {"已毕业"}},
      {"tag:A\\+B+tag:C\\,D", {"A+B", "C,D"}, {}, {}},
      {"tag:x-y", {"x-y"}, {}, {}},  // a hyphen inside a name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    TagNamesFault fault{};
    const std::optional<TagNames> names = ParseTagNames(c.written, fault);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->all, c.all);
    EXPECT_EQ(names->any, c.any);
    EXPECT_EQ(names->none, c.none);
  }
  // Refusals: "+" and "," mixed in one choice; a join followed by nothing, or by a word without
  // "tag:"; and "tag:" with no name, including after a minus.
  const struct {
    const char* written;
    TagNamesFault fault;
  } refused[] = {
      {"tag:A+tag:B,tag:C", TagNamesFault::kMixedJoins},
      {"tag:A+", TagNamesFault::kNotATag},
      {"tag:A+tag:", TagNamesFault::kEmptyName},
      {"tag:A+B", TagNamesFault::kNotATag},
      {"-tag:", TagNamesFault::kEmptyName},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.written);
    TagNamesFault fault{};
    EXPECT_FALSE(ParseTagNames(c.written, fault).has_value());
    EXPECT_EQ(fault, c.fault);
  }

  const std::map<long, Text> tags = {{1, G("学员")}, {2, G("城东校区")}, {3, G("已毕业")}, {4, G("家长")}};
  std::vector<std::string> unknown;
  TagNamesFault fault{};
  const std::optional<TagFilter> filter =
      TagFilterOf(*ParseTagNames("tag:学员+tag:城东校区-tag:已毕业", fault), tags, unknown);
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(text::GbkToUtf8(DescribeTagFilter(*filter, tags)), "学员+城东校区，不含已毕业");
  const struct {
    std::vector<long> tags;
    bool chosen;
  } followers[] = {{{1, 2}, true}, {{2, 1, 4}, true}, {{1}, false}, {{1, 2, 3}, false}, {{}, false}};
  for (const auto& f : followers) EXPECT_EQ(filter->Accepts(f.tags), f.chosen);
  // "老师" is not among the account's tags, so no filter is built. Only that name, still in UTF-8,
  // is added to unknown.
  EXPECT_FALSE(TagFilterOf(*ParseTagNames("tag:学员,tag:老师", fault), tags, unknown).has_value());
  EXPECT_EQ(unknown, std::vector<std::string>{"老师"});
}

}  // namespace
}  // namespace tplpush::account
