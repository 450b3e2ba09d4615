/*
 * Works out once per message which fields are sent and which box fills each, and parses every
 * box's placeholders up front, so the checks reuse those parses for every follower. Check gathers
 * the message's own problems: unclosed or unknown placeholders, and fixed values a field's rules
 * refuse. Only when some sent box holds a placeholder does Check also gather each follower's
 * missing values and composed-value faults through ProblemsOf. RowOf reuses ProblemsOf for one
 * follower and files each problem under the preview field with the same key, with the link's
 * problems last.
 */
#include "account/push_check.h"

#include <algorithm>
#include <utility>

#include "account/field_check.h"
#include "account/recipient_message.h"
#include "account/template_fields.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// Marks the link in Slot::box; the link's parse is the last entry of parsed_.
constexpr int kLink = -1;

Text Quoted(const Text& name) { return text::Literal("“") + name + text::Literal("”"); }

Text Keyed(const Text& key, const Text& said) { return key + text::Literal("：") + said; }

}  // namespace

Text DescribeFollowerProblem(const FollowerProblem& problem) {
  return text::Literal("第") + std::to_string(problem.number) + text::Literal("个粉丝（") + problem.openid +
         text::Literal("）") + problem.text;
}

MessageCheck::MessageCheck(const MessageFields& boxes, const std::vector<TemplateField>* templateFields,
                           std::vector<Text> columns)
    : boxes_(boxes), columns_(std::move(columns)) {
  if (templateFields != nullptr) templateFields_ = *templateFields;
  if (templateFields == nullptr || templateFields->empty() || IsSkeletonTemplate(*templateFields)) {
    // A template the list did not give, or one of the first kind, is sent
    // with all six of the skeleton's fields.
    for (const auto& [key, box] : kSkeletonFields) slots_.push_back({key, box});
  } else {
    // BoxesOfFields gives one box per template field, in the same order; a field with a negative
    // box is left out of slots_ and so is never checked or sent.
    const std::vector<int> boxOf = BoxesOfFields(*templateFields);
    for (std::size_t i = 0; i < templateFields->size(); ++i)
      if (boxOf[i] >= 0) slots_.push_back({(*templateFields)[i].key, boxOf[i]});
  }
  // The link always comes last in slots_, whatever the template, so its placeholders are checked
  // like those of any box.
  slots_.push_back({"url", kLink});
  // One parse per box in box order, then the link's; Parsed indexes this layout directly and sends
  // kLink to the back.
  for (int box = kSubjectBox; box < kValueBoxCount; ++box)
    parsed_.push_back(ParseBoxText(BoxValue(boxes_, box)));
  parsed_.push_back(ParseBoxText(boxes_.url));
}

const BoxText& MessageCheck::Parsed(int box) const {
  return box == kLink ? parsed_.back() : parsed_[static_cast<std::size_t>(box)];
}

bool MessageCheck::Personal() const {
  // Only boxes used by a slot count, so a placeholder in a box that no field uses does not make
  // the message personal.
  return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return Parsed(s.box).HasNames(); });
}

std::vector<FollowerProblem> MessageCheck::ProblemsOf(const RecipientValues& recipient,
                                                      std::size_t place) const {
  std::vector<FollowerProblem> problems;
  const auto add = [&](const Text& key, Text said) {
    problems.push_back({.recipient = place,
                        .number = recipient.number,
                        .openid = recipient.openid,
                        .key = key,
                        .text = std::move(said)});
  };
  for (const Slot& slot : slots_) {
    const BoxText& box = Parsed(slot.box);
    if (!box.HasNames()) continue;
    bool missing = false;
    std::vector<Text> said;
    for (const BoxPiece& piece : box.pieces) {
      // A name is reported once per slot; the same name in another slot is reported again under
      // that slot's key.
      if (!piece.isName || std::find(said.begin(), said.end(), piece.text) != said.end()) continue;
      // An unknown name is the message's problem, not the follower's.
      if (!ValueOfName(piece.text, columns_, recipient)) continue;
      // When FilledValue finds a value for this follower, nothing is missing for this name.
      if (FilledValue(piece, columns_, recipient)) continue;
      said.push_back(piece.text);
      missing = true;
      add(slot.key, Keyed(slot.key, text::Literal("没有") + Quoted(piece.text) + text::Literal("的值")));
    }
    // The composed text is checked against the field's rules only when every name had a value, the
    // template is known, and the slot is not the link.
    if (missing || !templateFields_ || slot.box == kLink) continue;
    if (const std::optional<Text> fault = CheckFieldText(slot.key, ComposeBox(box, columns_, recipient)))
      add(slot.key, *fault);
  }
  return problems;
}

PushCheck MessageCheck::Check(const std::vector<RecipientValues>& recipients) const {
  PushCheck check;
  const std::vector<TemplateField>* templateFields = templateFields_ ? &*templateFields_ : nullptr;
  // With no recipients the raw boxes are previewed; otherwise the first recipient's filled message
  // is, so the warnings match what a real follower gets.
  const MessageFields filled =
      recipients.empty() ? boxes_ : FillPlaceholders(boxes_, columns_, recipients.front());
  check.warnings = PushWarnings(templateFields, boxes_, PreviewFields(templateFields, filled));

  // The message's own problems, each once.
  std::vector<int> boxesSeen;
  std::vector<Text> unknownSeen;
  for (const Slot& slot : slots_) {
    // Several slots may share a box, so a box's problems are reported once, under the key of the
    // first slot that uses it.
    if (std::find(boxesSeen.begin(), boxesSeen.end(), slot.box) != boxesSeen.end()) continue;
    boxesSeen.push_back(slot.box);
    const BoxText& box = Parsed(slot.box);
    for (const Text& raw : box.unclosed)
      check.problems.push_back(
          Keyed(slot.key, Quoted(raw) + text::Literal("缺少 }（要写 ${ 本身请写 $${）")));
    for (const BoxPiece& piece : box.pieces) {
      // Asking with an empty recipient tests only whether the column exists, so this matches the
      // names that ProblemsOf skips.
      if (!piece.isName || ValueOfName(piece.text, columns_, RecipientValues{})) continue;
      // Deduplicated across all boxes: the same unknown name in two boxes is one problem.
      if (std::find(unknownSeen.begin(), unknownSeen.end(), piece.text) != unknownSeen.end()) continue;
      unknownSeen.push_back(piece.text);
      check.problems.push_back(
          Keyed(slot.key, text::Literal("没有名为") + Quoted(piece.text) + text::Literal("的列")));
    }
  }
  // A value the same for everyone is checked once.
  if (templateFields_) {
    for (const Slot& slot : slots_) {
      const BoxText& box = Parsed(slot.box);
      // Boxes with placeholders are checked for each follower in ProblemsOf, and a box with an
      // unclosed placeholder already has its problem above.
      if (slot.box == kLink || box.HasNames() || !box.unclosed.empty()) continue;
      if (const std::optional<Text> fault =
              CheckFieldText(slot.key, ComposeBox(box, columns_, RecipientValues{})))
        check.problems.push_back(*fault);
    }
  }
  // Without placeholders every follower gets the same message, whose faults are already in
  // problems, so no follower is held.
  if (!Personal()) return check;
  for (std::size_t place = 0; place < recipients.size(); ++place) {
    std::vector<FollowerProblem> own = ProblemsOf(recipients[place], place);
    if (own.empty()) continue;
    // Places come out ascending and each once, because recipients are walked in order and those
    // without problems are skipped.
    check.held.push_back(place);
    std::move(own.begin(), own.end(), std::back_inserter(check.followerProblems));
  }
  return check;
}

CheckedRow MessageCheck::RowOf(const RecipientValues& recipient) const {
  const std::vector<TemplateField>* templateFields = templateFields_ ? &*templateFields_ : nullptr;
  const MessageFields filled = FillPlaceholders(boxes_, columns_, recipient);
  CheckedRow row{.number = recipient.number,
                 .openid = recipient.openid,
                 .fields = PreviewFields(templateFields, filled),
                 .url = filled.url};
  // One problem text per preview field, plus one at the end for the link.
  row.problems.resize(row.fields.size() + 1);
  for (const FollowerProblem& problem : ProblemsOf(recipient, 0)) {
    std::size_t at = row.fields.size();  // the link
    if (problem.key != "url") {
      const auto field = std::find_if(row.fields.begin(), row.fields.end(),
                                      [&](const PreviewField& f) { return f.key == problem.key; });
      // A problem whose key the preview does not show is dropped from the row.
      if (field == row.fields.end()) continue;
      at = static_cast<std::size_t>(field - row.fields.begin());
    }
    Text& said = row.problems[at];
    // Several problems in one field are joined, one per line.
    said += (said.empty() ? Text() : Text("\n")) + problem.text;
  }
  return row;
}

}  // namespace tplpush::account
