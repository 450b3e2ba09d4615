/*
 * Cuts a composed JSON message at the string values that are exactly one of the marks and keeps
 * the text between them, so that later messages only fill the gaps. Cut scans quotation marks from
 * left to right and skips every string that is not a mark. Fill joins the kept texts with the
 * contents in the order the gaps were found. Both rely on texts_ holding one more entry than
 * gaps_, which Cut guarantees before it returns a frame.
 */
#include "account/message_frame.h"

namespace tplpush::account {

std::optional<MessageFrame> MessageFrame::Cut(std::string_view composed, std::span<const std::string> marks) {
  MessageFrame frame;
  std::size_t textStart = 0;
  std::size_t at = 0;
  // Each quote found here opens a string: a skipped string moves past its closing quote, and so
  // does a mark.
  while ((at = composed.find('"', at)) != std::string_view::npos) {
    const std::size_t content = at + 1;
    std::optional<std::size_t> found;
    for (std::size_t m = 0; m < marks.size() && !found; ++m) {
      const std::string& mark = marks[m];
      if (composed.compare(content, mark.size(), mark) == 0 && content + mark.size() < composed.size() &&
          composed[content + mark.size()] == '"')
        found = m;
    }
    // Not a mark: the scan walks to the closing quote, and a backslash skips the character after
    // it, so an escaped quote does not end the string.
    if (!found) {
      // Past this string: its content, up to the unescaped quotation mark
      // that closes it.
      std::size_t end = content;
      while (end < composed.size() && composed[end] != '"') end += composed[end] == '\\' ? 2 : 1;
      at = end + 1;
      continue;
    }
    // The kept text ends with the opening quote and the next one starts with the closing quote, so
    // a gap is only the string's content: "a":"K" with mark K keeps `"a":"` and then `"`.
    frame.texts_.emplace_back(composed.substr(textStart, content - textStart));
    frame.gaps_.push_back(*found);
    textStart = content + marks[*found].size();
    at = textStart + 1;
  }
  if (frame.gaps_.empty()) return std::nullopt;
  frame.texts_.emplace_back(composed.substr(textStart));
  return frame;
}

std::string MessageFrame::Fill(std::span<const std::string> contents) const {
  std::size_t size = 0;
  for (const std::string& text : texts_) size += text.size();
  // contents needs an entry at every mark index the frame used; the total size is summed first so
  // the message is allocated once.
  for (const std::size_t gap : gaps_) size += contents[gap].size();
  std::string message;
  message.reserve(size);
  for (std::size_t i = 0; i < gaps_.size(); ++i) message.append(texts_[i]).append(contents[gaps_[i]]);
  message.append(texts_.back());
  return message;
}

}  // namespace tplpush::account
