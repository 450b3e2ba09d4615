#pragma once
// Placeholders in the message boxes: "${姓名}" takes the follower's value of
// column 姓名 of the imported file; "${openid}", "${备注}" (the remark) and
// "${序号}" (the follower's 1-based number in the list) are always there; a
// column of the file with one of those names is taken before the built-in.
// "$${" writes a literal "${". A placeholder may carry a default after "|":
// "${备注|同学}" gives "同学" to a follower whose value is empty or missing;
// "\|" in the default stands for "|". All texts are program text (GB18030), read
// character by character, so a byte of a Chinese character is never taken
// for "{" or "}".
#include <cstddef>
#include <optional>
#include <vector>

#include "text/types.h"

namespace tplpush::account {

struct BoxPiece {
  bool isName = false;  // a placeholder's name, else literal text
  Text text{};
  std::optional<Text> fallback{};  // a name's default ("${name|default}")
};

struct BoxText {
  std::vector<BoxPiece> pieces{};
  std::vector<Text> unclosed{};  // "${..." without its "}", as written
  bool HasNames() const;
};

BoxText ParseBoxText(const Text& box);

// What one follower's placeholders draw on.
struct RecipientValues {
  std::size_t number = 0;  // 1-based, in the list shown
  Text openid{};
  Text remark{};
  std::vector<Text> values{};  // one per column of the file (none without a file)
};

// The value of `name` for `recipient`, `columns` being the file's value
// columns; nullopt when the name is no column and no built-in.
std::optional<Text> ValueOfName(const Text& name, const std::vector<Text>& columns,
                                const RecipientValues& recipient);

// The value a follower's message takes for the placeholder `piece`: its own
// value, else the default; nullopt when it has neither (an empty value and
// no default included).
std::optional<Text> FilledValue(const BoxPiece& piece, const std::vector<Text>& columns,
                                const RecipientValues& recipient);

// The box with every placeholder replaced by the follower's value or its
// default ("" for a name without either: CheckPlaceholders stops a push
// before it gets here).
Text ComposeBox(const BoxText& box, const std::vector<Text>& columns, const RecipientValues& recipient);

enum class PlaceholderFault {
  kUnknownName,   // the name is no column and no built-in
  kMissingValue,  // a follower has no value (or an empty one) and there is no default
  kUnclosed,      // "${" without "}"
};

struct PlaceholderProblem {
  PlaceholderFault fault = PlaceholderFault::kUnknownName;
  Text name{};             // the name, or the unclosed text as written
  std::size_t box = 0;     // index into the boxes where it is first used
  std::size_t number = 0;  // kMissingValue: the follower's number
  Text openid{};           // kMissingValue: the follower's openid
};

// Everything that must stop a push before anything is sent: unclosed
// placeholders and unknown names once each, in the order of the boxes; then,
// follower by follower, each name used that the follower has no value for.
// Empty when the push may go.
std::vector<PlaceholderProblem> CheckPlaceholders(const std::vector<Text>& boxes,
                                                  const std::vector<Text>& columns,
                                                  const std::vector<RecipientValues>& recipients);

// One line for the administrator, e.g. "第3个粉丝（oAbc…）没有“单号”的值".
Text DescribePlaceholderProblem(const PlaceholderProblem& problem);

}  // namespace tplpush::account
