/*
 * Counts closes since the last trim and notes when the first and latest came, so Due can spot a
 * wave that has ended or run long.
 */
#include "tools/relay/memory_trim.h"

#include <malloc.h>

namespace tplpush::relay {

void TrimSchedule::Closed(Clock::time_point now) {
  if (closed_++ == 0) firstClose_ = now;
  lastClose_ = now;
}

bool TrimSchedule::Due(Clock::time_point now) const {
  return closed_ >= kWave && (now - lastClose_ >= kQuiet || now - firstClose_ >= kMinInterval);
}

void TrimSchedule::Trimmed() { closed_ = 0; }

void TrimMemory() { malloc_trim(0); }

}  // namespace tplpush::relay
