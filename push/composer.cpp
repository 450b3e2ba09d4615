#include "push/composer.h"

#include "account/field_check.h"
#include "text/encoding.h"

namespace tplpush::push {

using account::kValueBoxCount;
using account::TemplateField;

namespace {

constexpr std::array<const char*, kValueBoxCount + 1> kBoxNames = {
    "first", "keyword1", "keyword2", "keyword3", "keyword4", "remark", "url"};

account::MessageFields FieldsOfBoxes(const Boxes& boxes, const Text& templateId) {
  return {.template_id = templateId,
          .url = boxes[kUrlBox],
          .first = boxes[account::kSubjectBox],
          .keyword1 = boxes[account::kVariable1Box],
          .keyword2 = boxes[account::kVariable2Box],
          .keyword3 = boxes[account::kVariable3Box],
          .keyword4 = boxes[account::kVariable4Box],
          .remark = boxes[account::kRemarkBox]};
}

}  // namespace

std::optional<Boxes> BoxesOfValues(const std::vector<std::pair<std::string, std::string>>& values,
                                   const std::vector<TemplateField>* fields, const Words& words,
                                   std::string& error) {
  Boxes boxes;
  const std::vector<int> boxOfField = fields ? account::BoxesOfFields(*fields) : std::vector<int>();
  for (const auto& [key, value] : values) {
    std::optional<std::size_t> box;
    for (std::size_t i = 0; i < kBoxNames.size(); ++i)
      if (key == kBoxNames[i]) box = i;
    if (!box && fields) {
      for (std::size_t i = 0; i < fields->size(); ++i)
        if ((*fields)[i].key == key && boxOfField[i] >= 0) box = static_cast<std::size_t>(boxOfField[i]);
    }
    if (!box) {
      error = words("the template has no field ", "模板没有字段 ") + key;
      return std::nullopt;
    }
    boxes[*box] = text::Utf8ToGbk(value);
  }
  return boxes;
}

Composer::Composer(Text templateId, const Boxes& boxes, const std::vector<TemplateField>* fields,
                   std::vector<Text> columns)
    : templateId_(std::move(templateId)),
      boxes_(boxes),
      fields_(fields ? std::optional(*fields) : std::nullopt),
      columns_(std::move(columns)),
      message_(FieldsOfBoxes(boxes, templateId_), fields, columns_) {
  for (const Text& box : boxes_) {
    parsed_.push_back(account::ParseBoxText(box));
  }
}

bool Composer::UsesName(const Text& name) const {
  for (const account::BoxText& box : parsed_)
    for (const account::BoxPiece& piece : box.pieces)
      if (piece.isName && piece.text == name) return true;
  return false;
}

// Composed as the window composes a push: a box holding "${" gets each
// recipient's values, and "$${" in it stands for "${".
std::string Composer::BodyFor(const account::RecipientValues& recipient) const {
  return message_.Personal() ? message_.BodyFor(recipient.openid, recipient)
                             : message_.BodyFor(recipient.openid);
}

std::vector<std::string> Composer::Problems(const std::vector<account::RecipientValues>& recipients,
                                            std::size_t limit, std::size_t& more) const {
  std::vector<std::string> lines;
  more = 0;
  const auto add = [&](const Text& line) {
    if (lines.size() < limit)
      lines.push_back(text::GbkToUtf8(line));
    else
      ++more;
  };
  const std::vector<Text> boxes(boxes_.begin(), boxes_.end());
  const std::vector<account::PlaceholderProblem> placeholders =
      account::CheckPlaceholders(boxes, columns_, recipients);
  for (const account::PlaceholderProblem& problem : placeholders)
    add(account::DescribePlaceholderProblem(problem));
  if (!placeholders.empty() || !fields_) return lines;

  // Each field's value checked by the platform's rules: once when its box is
  // the same for everyone, else for each recipient.
  const std::vector<int> boxOfField = account::BoxesOfFields(*fields_);
  for (std::size_t i = 0; i < fields_->size(); ++i) {
    const int box = boxOfField[i];
    if (box < 0) continue;
    const Text& key = (*fields_)[i].key;
    if (!parsed_[box].HasNames()) {
      const Text value = account::ComposeBox(parsed_[box], columns_, {});
      if (const auto fault = account::CheckFieldText(key, value)) add(*fault);
      continue;
    }
    for (const account::RecipientValues& recipient : recipients) {
      const Text value = account::ComposeBox(parsed_[box], columns_, recipient);
      if (const auto fault = account::CheckFieldText(key, value))
        add(*fault + " (" + std::to_string(recipient.number) + " " + recipient.openid + ")");
    }
  }
  return lines;
}

}  // namespace tplpush::push
