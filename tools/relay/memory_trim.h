// When the relay gives freed memory back to the system. Connections that
// close free their memory to the allocator, which keeps it for reuse; after
// a wave of them (an attack of slow connections ending, say) most of it
// would stay with the process. A trim returns it, but it walks the whole
// heap on the serving thread, so it runs at most once per kMinInterval
// while connections keep closing, and once more when they stop.
#pragma once

#include <chrono>
#include <cstddef>

#include "tools/relay/clock.h"

namespace tplpush::relay {

class TrimSchedule {
 public:
  static constexpr std::size_t kWave = 64;          // closed connections that make a wave
  static constexpr std::chrono::seconds kQuiet{1};  // without closes: the wave is over
  static constexpr std::chrono::seconds kMinInterval{10};

  void Closed(Clock::time_point now);
  // A wave of closes since the last trim, and it is over or has gone on
  // for kMinInterval.
  bool Due(Clock::time_point now) const;
  void Trimmed();
  // Enough closes since the last trim that a trim will be due.
  bool Waiting() const { return closed_ >= kWave; }

 private:
  std::size_t closed_ = 0;
  Clock::time_point firstClose_{};  // since the last trim
  Clock::time_point lastClose_{};
};

// Returns the allocator's free memory to the system.
void TrimMemory();

}  // namespace tplpush::relay
