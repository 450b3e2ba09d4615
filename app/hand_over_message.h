#pragma once
// What a second start of the program tells the window already running on
// the same settings folder, framed for a local socket: a fixed first line,
// then "raise" (come to the front) or "import" with the length of a file's
// absolute path and the path's bytes. The window answers kHandOverTaken once
// it has the whole message. Anything else, or more than kHandOverLimit
// bytes, is refused whole: the reader never guesses at a message.
#include <cstddef>
#include <string>
#include <string_view>

namespace tplpush::app {

struct HandOver {
  // The file to import, as the file system names it (an absolute path);
  // "" to come to the front only.
  std::string file{};
  bool operator==(const HandOver&) const = default;
};

// The longest path a hand-over carries (PATH_MAX), and the longest message.
constexpr std::size_t kHandOverPathLimit = 4096;
constexpr std::size_t kHandOverLimit = kHandOverPathLimit + 64;

// The window's answer once it has taken a message.
constexpr std::string_view kHandOverTaken = "taken\n";

// The message's bytes; `handOver.file` is "" or an absolute path of at most
// kHandOverPathLimit bytes without a zero byte (see HandOverFileUsable).
std::string EncodeHandOver(const HandOver& handOver);

// Whether `file` can be handed over: an absolute path, short enough, with no
// zero byte.
bool HandOverFileUsable(std::string_view file);

// Reads one message from bytes as they come, in pieces of any size.
class HandOverReader {
 public:
  enum class State { kIncomplete, kComplete, kRefused };

  // Takes the next bytes. Once complete or refused, any further byte refuses.
  State Feed(std::string_view bytes);
  State state() const { return state_; }
  // The message once complete.
  const HandOver& handOver() const { return handOver_; }

 private:
  State Parse();

  std::string bytes_;
  HandOver handOver_;
  State state_ = State::kIncomplete;
};

}  // namespace tplpush::app
