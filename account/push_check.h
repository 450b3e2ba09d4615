#pragma once
// The one check of a message before it goes to many followers, for the
// window and for tplpush-push alike: the placeholders of the boxes that are
// sent, each follower's composed values against the template's field rules,
// and the warnings worth a second look. A problem of one follower holds back
// only that follower; a problem of the message itself (an unclosed or
// unknown placeholder, a fixed value a field refuses) holds back everyone.
#include <cstddef>
#include <optional>
#include <vector>

#include "account/message.h"
#include "account/placeholders.h"
#include "account/push_preview.h"
#include "account/session.h"
#include "text/types.h"

namespace tplpush::account {

// What keeps one follower's message from going, in one field.
struct FollowerProblem {
  std::size_t recipient = 0;  // its place among the recipients checked
  std::size_t number = 0;     // the follower's number (1-based)
  Text openid{};
  Text key{};   // the field's key ("thing2"); "url" for the link
  Text text{};  // what is wrong, the key first: "thing2：没有“备注”的值"
};

// "第3个粉丝（oAbc…）thing2：没有“备注”的值".
Text DescribeFollowerProblem(const FollowerProblem& problem);

struct PushCheck {
  // Worth a second look; the push may go (PushWarnings).
  std::vector<Text> warnings{};
  // The message's own problems: while there is one, nothing is sent.
  std::vector<Text> problems{};
  // Each follower's problems, in the order of the recipients.
  std::vector<FollowerProblem> followerProblems{};
  // The recipients with a problem (their places, ascending, each once):
  // the others may go without them.
  std::vector<std::size_t> held{};

  bool Clear() const { return problems.empty() && followerProblems.empty(); }
};

class MessageCheck {
 public:
  // `boxes` as typed; `templateFields` nullptr when the template is not
  // known; `columns` names the followers' values.
  MessageCheck(const MessageFields& boxes, const std::vector<TemplateField>* templateFields,
               std::vector<Text> columns);

  // Every problem of the message and of each of `recipients`, and the
  // warnings for the message as the first of them gets it.
  PushCheck Check(const std::vector<RecipientValues>& recipients) const;

  // `recipient`'s problems (their `recipient` is `place`).
  std::vector<FollowerProblem> ProblemsOf(const RecipientValues& recipient, std::size_t place) const;

  // `recipient`'s message, field by field, with its problems.
  CheckedRow RowOf(const RecipientValues& recipient) const;

  // Whether a box that is sent holds a placeholder: each follower's message
  // is then its own.
  bool Personal() const;

 private:
  // A field of the message and the box that fills it.
  struct Slot {
    Text key;
    int box;  // kSubjectBox .. kRemarkBox, or -1 for the link
  };

  const BoxText& Parsed(int box) const;

  MessageFields boxes_;
  std::optional<std::vector<TemplateField>> templateFields_;
  std::vector<Text> columns_;
  std::vector<Slot> slots_;      // the fields sent, then the link
  std::vector<BoxText> parsed_;  // kSubjectBox .. kRemarkBox, then the link
};

}  // namespace tplpush::account
