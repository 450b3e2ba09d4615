/*
 * Builds each follower's push body as UTF-8 JSON. The constructor notes which boxes hold a
 * placeholder, then tries to cut a MessageFrame from a message composed with marker strings,
 * checking it by composing again with a second set. BodyFor then only fills the frame's gaps with
 * escaped JSON string content; when no frame could be cut, each body is composed whole. The
 * escaping helpers reproduce the string content the composer writes, so a filled frame equals a
 * whole composition.
 */
#include "account/recipient_message.h"

#include <array>
#include <cstdio>

#include "account/template_fields.h"
#include "text/encoding.h"

namespace tplpush::account {
namespace {

// Pointers into `f`, valid only while `f` lives, in PlaceholderBoxes order; index b matches
// inGap_[b] and gap 1 + b.
std::array<Text*, 7> BoxesOf(MessageFields& f) {
  return {&f.url, &f.first, &f.keyword1, &f.keyword2, &f.keyword3, &f.keyword4, &f.remark};
}

// Appends the content of a JSON string holding `utf8`; with `lineSeparators`
// U+2028 and U+2029 are escaped too.
void AppendStringContent(std::string& out, std::string_view utf8, bool lineSeparators) {
  // Works byte by byte: multibyte UTF-8 passes through untouched, except the encodings of U+2028
  // and U+2029 when asked.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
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
        } else if (lineSeparators && byte == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
                   (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
          // E2 80 A8 is U+2028 and E2 80 A9 is U+2029; the two continuation bytes are skipped once
          // the escape is written. A sequence cut short at the end is copied as is.
          out += utf8[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += c;
        }
    }
  }
}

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
  const std::vector<Text> boxes = PlaceholderBoxes(fields);
  for (std::size_t b = 0; b < kBoxCount; ++b) {
    // A box counts when "${" appears anywhere in it; one such box makes the whole message
    // personal.
    inGap_[b] = boxes[b].find("${") != Text::npos;
    personal_ = personal_ || inGap_[b];
  }
  // Boxes are parsed only when personal, so boxes_ stays empty otherwise and is read only on the
  // personal paths.
  if (personal_)
    for (const Text& box : boxes) boxes_.push_back(ParseBoxText(box));
  // Must come last: CutFrame composes through fields_, templateFields_ and inGap_, all set above.
  frame_ = CutFrame();
}

// Marks stand for the recipient and the boxes in gaps while the message is
// composed: letters and digits, so that composing leaves them unchanged. The
// message is then composed again with a second set of marks, which the frame
// must give back exactly: a mark that was no gap of ours (in the template
// ID, say) leaves the message uncut.
std::optional<MessageFrame> RecipientMessage::CutFrame() const {
  GapContents marks, checks;
  for (std::size_t g = 0; g < marks.size(); ++g) {
    // Marks differ only by index, e.g. TplpushRecipientMark3 stands for the keyword1 box (gap 1 +
    // 2).
    marks[g] = "TplpushRecipientMark" + std::to_string(g);
    checks[g] = "TplpushRecipientCheck" + std::to_string(g);
  }
  std::optional<MessageFrame> frame = MessageFrame::Cut(ComposedWith(marks), marks);
  // The filled frame is compared with a real composition; any mismatch means the marks hit text
  // that was not a gap, and the frame is dropped.
  if (!frame || frame->Fill(checks) != ComposedWith(checks)) return std::nullopt;
  return frame;
}

std::string RecipientMessage::ComposedWith(const GapContents& gaps) const {
  MessageFields fields = fields_;
  // Gap 0 is the recipient; box gaps follow at 1 + b, and boxes outside inGap_ keep their own
  // text.
  fields.touser = gaps[0];
  const std::array<Text*, 7> boxes = BoxesOf(fields);
  for (std::size_t b = 0; b < kBoxCount; ++b)
    if (inGap_[b]) *boxes[b] = gaps[1 + b];
  return text::GbkToUtf8(Compose(fields));
}

std::string RecipientMessage::BodyFor(const Text& openid) const {
  // Without a frame the message is composed in full with the openid as touser.
  if (!frame_) {
    MessageFields whole = fields_;
    whole.touser = openid;
    return text::GbkToUtf8(Compose(whole));
  }
  GapContents contents;
  // Gap contents go straight into the cut JSON text, so they must be escaped exactly as the
  // composer escapes strings.
  contents[0] = ComposedStringContent(openid);
  // The boxes in gaps as they are written.
  if (personal_) {
    // The box gaps get their raw text, placeholders included, since the frame was cut with those
    // boxes as gaps.
    const std::vector<Text> boxes = PlaceholderBoxes(fields_);
    for (std::size_t b = 0; b < kBoxCount; ++b)
      if (inGap_[b]) contents[1 + b] = ComposedStringContent(boxes[b]);
  }
  return frame_->Fill(contents);
}

MessageFields FillPlaceholders(MessageFields fields, const std::vector<Text>& columns,
                               const RecipientValues& values) {
  for (Text* box : BoxesOf(fields)) {
    // Only boxes containing "${" are parsed and composed; the others keep their text.
    if (box->find("${") != Text::npos) *box = ComposeBox(ParseBoxText(*box), columns, values);
  }
  return fields;
}

std::string RecipientMessage::BodyFor(const Text& openid, const RecipientValues& values) const {
  // A message without placeholders has nothing to fill, so the openid-only path is used.
  if (!personal_) return BodyFor(openid);
  if (!frame_) {
    MessageFields whole = fields_;
    whole.touser = openid;
    const std::array<Text*, 7> boxes = BoxesOf(whole);
    // The whole path composes every box from boxes_, including those without a placeholder.
    for (std::size_t b = 0; b < kBoxCount; ++b) *boxes[b] = ComposeBox(boxes_[b], columns_, values);
    return text::GbkToUtf8(Compose(whole));
  }
  GapContents contents;
  contents[0] = ComposedStringContent(openid);
  for (std::size_t b = 0; b < kBoxCount; ++b)
    if (inGap_[b]) contents[1 + b] = ComposedStringContent(ComposeBox(boxes_[b], columns_, values));
  return frame_->Fill(contents);
}

Text RecipientMessage::Compose(const MessageFields& fields) const {
  // nullptr when the template's fields were not given, leaving the choice to
  // ComposeMessageForTemplate.
  return ComposeMessageForTemplate(templateFields_ ? &*templateFields_ : nullptr, fields);
}

std::string JsonStringContent(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendStringContent(out, utf8, false);
  return out;
}

std::string ComposedStringContent(const Text& text) {
  std::string out;
  out.reserve(text.size());
  // ASCII (openids, numbers) is its own UTF-8.
  if (text::IsAscii(text)) {
    AppendStringContent(out, text, true);
  } else {
    // Non-ASCII program text is GBK and reaches UTF-8 by way of UTF-16 before escaping.
    AppendStringContent(out, text::Utf16ToUtf8(text::GbkToUtf16(text)), true);
  }
  return out;
}

}  // namespace tplpush::account
