#include "tools/relay/memory_trim.h"

#include <malloc.h>

namespace tplpush::relay {

void TrimSchedule::Closed(Clock::time_point now) {
  ++closed_;
  lastClose_ = now;
}

bool TrimSchedule::Due(Clock::time_point now) const {
  return closed_ >= kWave && (now - lastClose_ >= kQuiet || now - lastTrim_ >= kMinInterval);
}

void TrimSchedule::Trimmed(Clock::time_point now) {
  closed_ = 0;
  lastTrim_ = now;
}

void TrimMemory() { malloc_trim(0); }

}  // namespace tplpush::relay
