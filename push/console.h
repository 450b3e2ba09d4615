#pragma once
// What the command talks to besides the platform: its two output streams,
// whether a person watches them, how Ctrl-C is noticed and how a question
// is put to the person.
#include <functional>
#include <ostream>
#include <string>

namespace tplpush::push {

struct Console {
  std::ostream& out;
  std::ostream& err;
  bool terminal = false;  // standard error is a terminal (the progress bar goes there)
  bool canAsk = false;    // standard input is a terminal
  // Called once, just before the first message is sent: from then on a stop
  // request is noticed instead of ending the process at once.
  std::function<void()> sending = [] {};
  // True once the person asked to stop (SIGINT, SIGTERM) since `sending`;
  // asked between replies.
  std::function<bool()> stopRequested = [] { return false; };
  // `question` put to the person; true for yes.
  std::function<bool(const std::string& question)> confirm = [](const std::string&) { return false; };
};

}  // namespace tplpush::push
