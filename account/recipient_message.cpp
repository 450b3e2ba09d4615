#include "account/recipient_message.h"

#include <array>
#include <cstdio>

#include "account/template_fields.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Stands for the recipient while the message is composed; letters only, so
// that composing leaves it unchanged.
constexpr char kRecipientMark[] = "TplpushRecipientMark";

}  // namespace

std::vector<Text> PlaceholderBoxes(const MessageFields& fields) {
  return {fields.url,      fields.first,    fields.keyword1, fields.keyword2,
          fields.keyword3, fields.keyword4, fields.remark};
}

RecipientMessage::RecipientMessage(const MessageFields& fields,
                                   const std::vector<TemplateField>* templateFields,
                                   std::vector<Text> columns)
    : fields_(fields), columns_(std::move(columns)) {
  if (templateFields) templateFields_ = *templateFields;
  for (const Text& box : PlaceholderBoxes(fields)) {
    if (box.find("${") != Text::npos) personal_ = true;
  }
  if (personal_) {
    for (const Text& box : PlaceholderBoxes(fields)) boxes_.push_back(ParseBoxText(box));
  }
  fields_.touser = kRecipientMark;
  const std::string composed = text::GbkToUtf8(Compose());
  const std::string member = std::string("\"touser\":\"") + kRecipientMark + "\"";
  const std::size_t at = composed.find(member);
  if (at == std::string::npos) return;
  const std::size_t markAt = at + member.size() - 1 - (sizeof kRecipientMark - 1);
  before_ = composed.substr(0, markAt);
  after_ = composed.substr(markAt + sizeof kRecipientMark - 1);
  split_ = true;
}

std::string RecipientMessage::BodyFor(const Text& openid) const {
  if (!split_) {
    RecipientMessage whole = *this;
    whole.fields_.touser = openid;
    return text::GbkToUtf8(whole.Compose());
  }
  const std::string content = JsonStringContent(text::GbkToUtf8(openid));
  std::string body;
  body.reserve(before_.size() + content.size() + after_.size());
  body.append(before_).append(content).append(after_);
  return body;
}

namespace {

std::array<Text*, 7> BoxesOf(MessageFields& f) {
  return {&f.url, &f.first, &f.keyword1, &f.keyword2, &f.keyword3, &f.keyword4, &f.remark};
}

}  // namespace

MessageFields FillPlaceholders(MessageFields fields, const std::vector<Text>& columns,
                               const RecipientValues& values) {
  for (Text* box : BoxesOf(fields)) {
    if (box->find("${") != Text::npos) *box = ComposeBox(ParseBoxText(*box), columns, values);
  }
  return fields;
}

std::string RecipientMessage::BodyFor(const Text& openid, const RecipientValues& values) const {
  if (!personal_) return BodyFor(openid);
  RecipientMessage whole = *this;
  whole.fields_.touser = openid;
  const std::array<Text*, 7> boxes = BoxesOf(whole.fields_);
  for (std::size_t b = 0; b < boxes_.size(); ++b) *boxes[b] = ComposeBox(boxes_[b], columns_, values);
  return text::GbkToUtf8(whole.Compose());
}

Text RecipientMessage::Compose() const {
  return ComposeMessageForTemplate(templateFields_ ? &*templateFields_ : nullptr, fields_);
}

std::string JsonStringContent(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace tplpush::account
