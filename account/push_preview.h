#pragma once
// What the administrator is shown before a push to all and while it runs:
// the message as the first follower will get it, the warnings worth a second
// look, an estimate of how long it takes, and the progress line.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "account/message.h"
#include "account/session.h"
#include "text/types.h"

namespace tplpush::account {

// One field of the message as a follower gets it.
struct PreviewField {
  Text label{};  // the template's label for it, or the box's name
  Text key{};    // the field's key ("thing1", "keyword1")
  Text value{};
};

// One follower's message as a row of the table of all messages: its fields
// and what is wrong with each.
struct CheckedRow {
  std::size_t number = 0;  // the follower's number (1-based)
  Text openid{};
  std::vector<PreviewField> fields{};  // as PreviewFields gives them
  Text url{};
  // One for each of `fields` and a last one for the link; "" where nothing
  // is wrong.
  std::vector<Text> problems{};
};

// The answer to the confirmation.
enum class PushAnswer {
  kCancel,
  kPush,        // to everyone: only when nothing is wrong
  kPushOthers,  // to those whose messages have no problem
};

// Everything the confirmation shows; program text.
struct PushConfirmation {
  std::size_t count = 0;  // followers to send to
  Text templateTitle{};   // "" when the template list did not name the ID
  Text templateId{};
  Text firstOpenid{};  // the follower whose message `fields` shows
  Text url{};
  std::vector<PreviewField> fields{};
  int connections = 1;
  std::optional<std::chrono::seconds> estimate{};  // nullopt: nothing measured to go by yet
  // Worth a second look, the push may go: a box still holding its first
  // text, an empty field, a template the list does not know.
  std::vector<Text> warnings{};
  // What is wrong with the message itself (placeholders, a fixed value a
  // field refuses): nothing can go; the confirmation only lets the user go back.
  std::vector<Text> problems{};
  // What is wrong with some followers' messages, a line each naming the
  // follower and the field; `held` followers have one. Unless the message
  // itself has a problem, the others may go without them.
  std::vector<Text> followerProblems{};
  std::size_t held = 0;
  // The message of the follower at a place (0 .. count-1), composed when
  // asked for; empty: no table.
  std::function<CheckedRow(std::size_t)> rowAt{};
  // The openids a preview goes to ([Push] preview=); none: no preview.
  std::vector<Text> previewOpenids{};
};

// The fields of the message `filled` (one follower's boxes, placeholders
// filled) as the template `templateFields` names them (nullptr or empty:
// the message skeleton's six fields, labelled by their boxes).
std::vector<PreviewField> PreviewFields(const std::vector<TemplateField>* templateFields,
                                        const MessageFields& filled);

// The warnings for the boxes as typed (`boxes`) and as one follower's
// message fills them (`fields`, from PreviewFields): a box that fills a
// field and still holds the text the window starts with ("主题", "变量1" …),
// a field left empty, and a template ID the template list did not give.
std::vector<Text> PushWarnings(const std::vector<TemplateField>* templateFields, const MessageFields& boxes,
                               const std::vector<PreviewField>& fields);

// The choice to leave out the followers with problems:
// "跳过这 2,415 位，推送其余 9,534 位".
Text SkipHeldText(std::size_t held, std::size_t others);

// A count with a comma between each three digits: "11,949".
Text GroupedNumber(std::size_t n);

// How long `count` messages take over `connections` connections, one
// message taking `perMessage` on a connection.
std::chrono::seconds EstimatePush(std::size_t count, int connections, std::chrono::milliseconds perMessage);

// A duration as the window says it: "12 秒", "4 分 12 秒", "1 小时 5 分".
Text DurationText(std::chrono::seconds duration);

// The line a running push shows: "已发 268 / 共 20000，失败 3，约剩 4 分 12 秒";
// without `left` (too early to tell) the time is left out.
Text PushProgressText(std::size_t sent, std::size_t total, std::size_t failed,
                      std::optional<std::chrono::seconds> left);

// What is left of a push `elapsed` into it with `sent` of `total` messages
// answered, at the rate so far; nullopt before the first answer.
std::optional<std::chrono::seconds> TimeLeft(std::size_t sent, std::size_t total,
                                             std::chrono::steady_clock::duration elapsed);

}  // namespace tplpush::account
