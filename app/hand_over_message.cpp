/*
 * Encodes and incrementally parses the hand-over message: a fixed first line, then either a raise
 * line or 'import', a decimal length line and that many path bytes. HandOverReader appends fed
 * bytes and reparses them from the start. It answers incomplete until a whole message arrives, and
 * refuses once the bytes can no longer match, would pass kHandOverLimit, or come after completion.
 */
#include "app/hand_over_message.h"

#include <algorithm>

namespace tplpush::app {
namespace {

constexpr std::string_view kFirstLine = "tplpush hand-over 1\n";
constexpr std::string_view kRaise = "raise\n";
constexpr std::string_view kImport = "import ";
// The length's digits: at most as many as kHandOverPathLimit has.
constexpr std::size_t kLengthDigits = 4;

// Whether `have` could still become `want` or already starts with it.
bool Agrees(std::string_view have, std::string_view want) {
  // Compares only the common prefix, so both a partial first line and a longer buffer that starts
  // with it agree.
  const std::size_t n = std::min(have.size(), want.size());
  return have.substr(0, n) == want.substr(0, n);
}

}  // namespace

bool HandOverFileUsable(std::string_view file) {
  return !file.empty() && file.front() == '/' && file.size() <= kHandOverPathLimit &&
         file.find('\0') == std::string_view::npos;
}

std::string EncodeHandOver(const HandOver& handOver) {
  std::string message(kFirstLine);
  if (handOver.file.empty()) {
    message += kRaise;
  } else {
    message += kImport;
    message += std::to_string(handOver.file.size());
    message += '\n';
    message += handOver.file;
  }
  return message;
}

HandOverReader::State HandOverReader::Feed(std::string_view bytes) {
  if (state_ != State::kIncomplete) {
    if (!bytes.empty()) state_ = State::kRefused;
    return state_;
  }
  // Checked as a subtraction, so the size sum cannot overflow; bytes_ never exceeds
  // kHandOverLimit.
  if (bytes.size() > kHandOverLimit - bytes_.size()) return state_ = State::kRefused;
  bytes_.append(bytes);
  return state_ = Parse();
}

HandOverReader::State HandOverReader::Parse() {
  std::string_view rest = bytes_;
  if (!Agrees(rest, kFirstLine)) return State::kRefused;
  if (rest.size() < kFirstLine.size()) return State::kIncomplete;
  rest.remove_prefix(kFirstLine.size());

  // The first byte picks the branch: the raise line's first letter means raise, and anything else
  // must be import.
  if (!rest.empty() && rest.front() == kRaise.front()) {
    // Any byte after the raise line refuses the message.
    if (!Agrees(rest, kRaise) || rest.size() > kRaise.size()) return State::kRefused;
    if (rest.size() < kRaise.size()) return State::kIncomplete;
    handOver_ = {};
    return State::kComplete;
  }
  if (!Agrees(rest, kImport)) return State::kRefused;
  if (rest.size() < kImport.size()) return State::kIncomplete;
  rest.remove_prefix(kImport.size());

  // The length: decimal digits without a leading zero, then a line break.
  const std::size_t end = rest.find('\n');
  const std::string_view digits = rest.substr(0, end);
  if (digits.size() > kLengthDigits ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (!digits.empty() && digits.front() == '0'))
    return State::kRefused;
  if (end == std::string_view::npos) return State::kIncomplete;
  if (digits.empty()) return State::kRefused;
  // stoul cannot fail or overflow here, since the digits are at most four and were checked above.
  const std::size_t length = std::stoul(std::string(digits));
  if (length > kHandOverPathLimit) return State::kRefused;
  rest.remove_prefix(end + 1);

  if (rest.size() < length) {
    // A path refused early: it must begin with '/' and hold no zero byte.
    if ((!rest.empty() && rest.front() != '/') || rest.find('\0') != std::string_view::npos)
      return State::kRefused;
    return State::kIncomplete;
  }
  // More bytes than the stated length, or a path that HandOverFileUsable rejects, refuses the
  // whole message.
  if (rest.size() > length || !HandOverFileUsable(rest)) return State::kRefused;
  handOver_ = {.file = std::string(rest)};
  return State::kComplete;
}

}  // namespace tplpush::app
