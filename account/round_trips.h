#pragma once
// How long the platform took to answer the window's last calls: the time
// from a request sent to the first byte of its answer, connecting left out,
// since a push sends its messages over connections kept open.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace tplpush::account {

class RoundTrips {
 public:
  static constexpr std::size_t kKept = 16;

  // A call's round trip; 0 (no answer came) is not one.
  void Add(std::chrono::microseconds roundTrip);
  // The median of the last kKept; nullopt before the first.
  std::optional<std::chrono::microseconds> Typical() const;

 private:
  std::array<std::chrono::microseconds, kKept> last_{};
  std::size_t count_ = 0;  // all added so far; the newest is at (count_ - 1) % kKept
};

}  // namespace tplpush::account
