#include "account/recipient_message.h"

#include <cstdio>

#include "account/template_fields.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Stands for the recipient while the message is composed; letters only, so
// that composing leaves it unchanged.
constexpr char kRecipientMark[] = "TplpushRecipientMark";

}  // namespace

RecipientMessage::RecipientMessage(const MessageFields& fields,
                                   const std::vector<TemplateField>* templateFields)
    : fields_(fields) {
  if (templateFields) templateFields_ = *templateFields;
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
