/*
 * Turns named values from the command line into the message boxes of a push, and builds each
 * recipient's message body from those boxes. BoxesOfValues matches each key to a box, first by the
 * fixed box names and then by the template's own field keys. Composer parses each box once when it
 * is built, keeps one message object for bodies and one for checks, both made from the same fields
 * and columns, and tells whether any box refers to a given name.
 */
#include "push/composer.h"

#include "text/encoding.h"

namespace tplpush::push {

using account::kValueBoxCount;
using account::TemplateField;

namespace {

// Index i names box i, so a key "remark" fills boxes[5].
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
    // When several template fields have the key, the last one that has a box wins; a field whose
    // box index is below 0 is skipped.
    if (!box && fields) {
      for (std::size_t i = 0; i < fields->size(); ++i)
        if ((*fields)[i].key == key && boxOfField[i] >= 0) box = static_cast<std::size_t>(boxOfField[i]);
    }
    if (!box) {
      error = words("the template has no field ", "模板没有字段 ") + key;
      return std::nullopt;
    }
    // A key given twice keeps its last value.
    boxes[*box] = text::Utf8ToGbk(value);
  }
  return boxes;
}

Composer::Composer(Text templateId, const Boxes& boxes, const std::vector<TemplateField>* fields,
                   std::vector<Text> columns)
    : templateId_(std::move(templateId)),
      boxes_(boxes),
      columns_(std::move(columns)),
      message_(FieldsOfBoxes(boxes, templateId_), fields, columns_),
      check_(FieldsOfBoxes(boxes, templateId_), fields, columns_) {
  for (const Text& box : boxes_) {
    parsed_.push_back(account::ParseBoxText(box));
  }
}

bool Composer::UsesName(const Text& name) const {
  // Only a name piece counts: literal text that merely contains the name gives false.
  for (const account::BoxText& box : parsed_)
    for (const account::BoxPiece& piece : box.pieces)
      if (piece.isName && piece.text == name) return true;
  return false;
}

// Composed as the window composes a push: a box holding "${" gets each
// recipient's values, and "$${" in it stands for "${".
std::string Composer::BodyFor(const account::RecipientValues& recipient) const {
  // Only a personal message takes the recipient's values; otherwise every recipient gets the same
  // body apart from the openid.
  return message_.Personal() ? message_.BodyFor(recipient.openid, recipient)
                             : message_.BodyFor(recipient.openid);
}

account::PushCheck Composer::Check(const std::vector<account::RecipientValues>& recipients) const {
  return check_.Check(recipients);
}

}  // namespace tplpush::push
