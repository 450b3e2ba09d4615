/*
 * Shows how far a push has got as a line with a fixed 20-cell bar, and Line builds that line from
 * the count, the time since construction and the words. Update either redraws a terminal line, at
 * most every 100 ms, or writes a log line for each new tenth. Finish ends the terminal line only
 * if one was drawn.
 */
#include "push/progress.h"

#include <cstdio>

namespace tplpush::push {

namespace {

constexpr int kBarWidth = 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string ClockText(double seconds) {
  // Rounds to whole seconds, and hours appear only from 3600 on: 3725.4 s gives 1:02:05, and 64 s
  // gives 1:04.
  const long s = static_cast<long>(seconds + 0.5);
  char buffer[32];
  if (s >= 3600)
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
  return buffer;
}

}  // namespace

Progress::Progress(std::ostream& out, bool terminal, std::size_t total, const Words& words,
                   Clock::time_point start)
    : out_(out), terminal_(terminal), total_(total), words_(words), start_(start) {}

std::string Progress::Line(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed,
                           const Words& words) {
  // With a total of zero the bar is full; otherwise 50 of 100 fills 10 of the 20 cells.
  const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] ";
  line += std::to_string(done) + "/" + std::to_string(total);
  const double seconds = elapsed.count();
  if (done > 0 && seconds > 0) {
    const double rate = done / seconds;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", rate);
    line += "  " + std::string(buffer) + words("/s", "条/秒");
    // The time left is the remaining count divided by the mean rate so far: 50 left at 12.5/s
    // prints 0:04.
    line += words(", ", "，") + std::string(words("", "剩余 ")) + ClockText((total - done) / rate) +
            words(" left", "");
  }
  return line;
}

void Progress::Update(std::size_t done, Clock::time_point now) {
  if (terminal_) {
    // The first draw and any count that reaches the total are always drawn; anything else within
    // 100 ms of the last draw is dropped.
    if (drawn_ && done < total_ && now - lastDrawn_ < kRedrawEvery) return;
    lastDrawn_ = now;
    drawn_ = true;
    out_ << "\r" << Line(done, total_, now - start_, words_) << "\033[K" << std::flush;
    return;
  }
  if (total_ == 0) return;
  // A log gets a line only when the tenth rises. For example, 25 of 100 is tenth 2 and is printed
  // once. Tenth 0 is never printed, since tenthsShown_ starts at 0.
  const std::size_t tenths = done * 10 / total_;
  if (tenths <= tenthsShown_) return;
  tenthsShown_ = tenths;
  out_ << Line(done, total_, now - start_, words_) << "\n" << std::flush;
}

void Progress::Finish() {
  if (terminal_ && drawn_) out_ << "\n" << std::flush;
}

}  // namespace tplpush::push
