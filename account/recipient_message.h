#pragma once
// The message of a push: composed once from the boxes, with only the
// recipient put in for each follower.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/message.h"
#include "account/session.h"
#include "text/types.h"

namespace tplpush::account {

class RecipientMessage {
 public:
  // Composes the message of `fields` once, for the template whose fields are
  // `templateFields` (nullptr: not known; see ComposeMessageForTemplate);
  // `fields.touser` is ignored.
  explicit RecipientMessage(const MessageFields& fields,
                            const std::vector<TemplateField>* templateFields = nullptr);

  // The message for `openid` as UTF-8 JSON text, exactly what
  // ComposeMessageForTemplate gives with that touser.
  std::string BodyFor(const Text& openid) const;

 private:
  Text Compose() const;

  MessageFields fields_;
  std::optional<std::vector<TemplateField>> templateFields_;
  // The composed UTF-8 text around the recipient's JSON string content;
  // `split_` is false when the composer's text could not be cut there, and
  // each message is then composed whole.
  bool split_ = false;
  std::string before_;
  std::string after_;
};

// The content of a JSON string (no quotes around it) holding `utf8`:
// quotation mark, backslash and control characters escaped, all else as is.
std::string JsonStringContent(std::string_view utf8);

}  // namespace tplpush::account
