#pragma once
// A composed message cut into the text every recipient's message shares and
// the gaps between, each gap the content of one JSON string value: what
// changes from one message of a push to the next is put into the gaps, and
// nothing else is composed again.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tplpush::account {

class MessageFrame {
 public:
  // `composed` cut wherever one of `marks` stands as a whole JSON string
  // value ("mark" between its quotation marks), the gap named by the mark's
  // index. The marks are letters and digits, so that composing writes them
  // unchanged. nullopt when `composed` holds none of them.
  static std::optional<MessageFrame> Cut(std::string_view composed, std::span<const std::string> marks);

  // The message with each gap holding `contents` at the gap's index (JSON
  // string content, escaped).
  std::string Fill(std::span<const std::string> contents) const;

 private:
  std::vector<std::string> texts_;  // one more than gaps_: the text before each gap, then the end
  std::vector<std::size_t> gaps_;
};

}  // namespace tplpush::account
