#pragma once
// Followers chosen by several tags: those with every tag of `all`, with at
// least one of `any` (when it names one) and with none of `none` — "学员 and
// 城东校区, not 已毕业". The window's tag chooser and tplpush-push --to make
// one; the list's filter, an export and a push ask it of each follower.
//
// On the command line a choice is written as tags joined:
//   tag:学员+tag:城东校区     every one of them
//   tag:学员,tag:家长         any one of them
//   -tag:已毕业               not this one (with + or , before it, or alone)
// A backslash takes the next character as it is ("tag:A\+B" names the tag
// "A+B"). "+" and "," may not both join tags that are wanted: which one
// binds first would be a guess.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/types.h"

namespace tplpush::account {

struct TagFilter {
  std::vector<long> all{};
  std::vector<long> any{};
  std::vector<long> none{};

  bool empty() const { return all.empty() && any.empty() && none.empty(); }
  // Whether a follower with `tagIds` is chosen.
  bool Accepts(const std::vector<long>& tagIds) const;
  bool operator==(const TagFilter&) const = default;
};

// The same choice by the tags' names (UTF-8), as written on a command line.
struct TagNames {
  std::vector<std::string> all{};
  std::vector<std::string> any{};
  std::vector<std::string> none{};
};

// Why a written choice is not one.
enum class TagNamesFault {
  kNotATag,     // a part starts with neither "tag:" nor "-tag:"
  kEmptyName,   // "tag:" with no name after it
  kMixedJoins,  // wanted tags joined with both "+" and ","
};

// `written` (UTF-8) read; nullopt with `fault` when it is not a choice.
std::optional<TagNames> ParseTagNames(std::string_view written, TagNamesFault& fault);

// The names made ids with the account's tags (id -> name, program text);
// nullopt with `unknown` holding the names the account has no tag for.
std::optional<TagFilter> TagFilterOf(const TagNames& names, const std::map<long, Text>& tagNames,
                                     std::vector<std::string>& unknown);

// The choice in a few words for the chooser, e.g. "学员+城东校区，不含已毕业"
// or "学员或家长" (program text); a tag the account no longer has is shown
// by its id.
Text DescribeTagFilter(const TagFilter& filter, const std::map<long, Text>& tagNames);

}  // namespace tplpush::account
