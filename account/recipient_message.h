#pragma once
// The message of a push: composed once from the boxes, with only the
// recipient put in for each follower; or, when a box holds a placeholder
// ("${name}", see placeholders.h), composed anew for each follower from the
// boxes with that follower's values put in.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/message.h"
#include "account/message_frame.h"
#include "account/placeholders.h"
#include "account/session.h"
#include "text/types.h"

namespace tplpush::account {

class RecipientMessage {
 public:
  // Composes the message of `fields` once, for the template whose fields are
  // `templateFields` (nullptr: not known; see ComposeMessageForTemplate);
  // `fields.touser` is ignored.
  // `columns` names the values of the followers (Roster::ValueNames()).
  explicit RecipientMessage(const MessageFields& fields,
                            const std::vector<TemplateField>* templateFields = nullptr,
                            std::vector<Text> columns = {});

  // Whether a box holds "${": then each follower's message is composed
  // with BodyFor(openid, values).
  bool Personal() const { return personal_; }

  // The message for `openid` as UTF-8 JSON text, exactly what
  // ComposeMessageForTemplate gives with that touser.
  std::string BodyFor(const Text& openid) const;
  // The same with every box's placeholders filled from `values` (ComposeBox).
  std::string BodyFor(const Text& openid, const RecipientValues& values) const;

 private:
  static constexpr std::size_t kBoxCount = 7;  // PlaceholderBoxes
  // What a message's gaps hold: the recipient, then each box's text.
  using GapContents = std::array<std::string, 1 + kBoxCount>;

  Text Compose(const MessageFields& fields) const;
  // The message, as UTF-8, with the recipient and each box in a gap holding
  // `gaps` instead.
  std::string ComposedWith(const GapContents& gaps) const;
  std::optional<MessageFrame> CutFrame() const;

  MessageFields fields_;
  std::optional<std::vector<TemplateField>> templateFields_;
  std::vector<Text> columns_;
  bool personal_ = false;
  std::vector<BoxText> boxes_;  // PlaceholderBoxes, parsed, when personal_
  // Which boxes each follower's values go into: those with "${", when personal_.
  std::array<bool, kBoxCount> inGap_{};
  // The composed message cut where the recipient's JSON string content goes
  // and that of each box in a gap; nullopt when the composer's text could
  // not be cut there, and each message is then composed whole.
  std::optional<MessageFrame> frame_;
};

// The boxes a placeholder may stand in, in this order: url, first,
// keyword1 .. keyword4, remark.
std::vector<Text> PlaceholderBoxes(const MessageFields& fields);

// `fields` with every placeholder of its boxes filled from `values`
// (ComposeBox); `columns` names the values.
MessageFields FillPlaceholders(MessageFields fields, const std::vector<Text>& columns,
                               const RecipientValues& values);

// The content of a JSON string (no quotes around it) holding `utf8`:
// quotation mark, backslash and control characters escaped, all else as is.
std::string JsonStringContent(std::string_view utf8);

// The content of the JSON string the message's composer writes for the
// program text `text`: its UTF-8 (0 bytes included) escaped as
// JsonStringContent does, and U+2028 and U+2029 as "\u2028" and "\u2029",
// which the composer's JSON.stringify escapes too.
std::string ComposedStringContent(const Text& text);

}  // namespace tplpush::account
