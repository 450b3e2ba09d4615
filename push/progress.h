#pragma once
// The progress of a push as it goes: on a terminal one line redrawn in
// place (a bar, the count, the rate and the time left), at most ten times a
// second; otherwise, for logs, a line each time another tenth is done.
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "push/words.h"

namespace tplpush::push {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  Progress(std::ostream& out, bool terminal, std::size_t total, const Words& words,
           Clock::time_point start = Clock::now());

  // `done` messages have an outcome, at `now`.
  void Update(std::size_t done, Clock::time_point now = Clock::now());
  // Ends the terminal's line (nothing for a log).
  void Finish();

  // The line shown for `done` of `total` after `elapsed`: "[#####     ] 50/100
  // 12.5/s, 0:04 left"; exposed for tests.
  static std::string Line(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed,
                          const Words& words);

 private:
  std::ostream& out_;
  bool terminal_;
  std::size_t total_;
  Words words_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_{};
  std::size_t tenthsShown_ = 0;
  bool drawn_ = false;
};

}  // namespace tplpush::push
