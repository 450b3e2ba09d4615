/*
 * Keeps the newest kKept positive round trips in a ring and takes their median from a partially
 * sorted copy.
 */
#include "account/round_trips.h"

#include <algorithm>

namespace tplpush::account {

void RoundTrips::Add(std::chrono::microseconds roundTrip) {
  if (roundTrip.count() <= 0) return;
  last_[count_ % kKept] = roundTrip;
  ++count_;
}

std::optional<std::chrono::microseconds> RoundTrips::Typical() const {
  if (count_ == 0) return std::nullopt;
  std::array<std::chrono::microseconds, kKept> sorted = last_;
  const std::size_t n = std::min(count_, kKept);
  // An even count gives the upper middle: with four kept, index 2 of the sorted four.
  const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(sorted.begin(), middle, sorted.begin() + static_cast<std::ptrdiff_t>(n));
  return *middle;
}

}  // namespace tplpush::account
