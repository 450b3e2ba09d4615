/*
 * Keeps a token bucket per client address, refilled from the elapsed time whenever it is read;
 * Take spends a token, while Has only looks.
 */
#include "tools/relay/handshake_rate.h"

#include <algorithm>
#include <chrono>

namespace tplpush::relay {

double HandshakeRate::Refilled(const Bucket& bucket, Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - bucket.at).count();
  // Negative elapsed time counts as zero, and the total is capped at burst: at 32 a second, an
  // empty bucket holds 16 after half a second.
  return std::min(burst_, bucket.tokens + std::max(0.0, seconds) * perSecond_);
}

bool HandshakeRate::Has(const std::string& address, Clock::time_point now) const {
  const auto found = buckets_.find(address);
  return found == buckets_.end() || Refilled(found->second, now) >= 1.0;
}

bool HandshakeRate::Take(const std::string& address, Clock::time_point now) {
  auto found = buckets_.find(address);
  if (found == buckets_.end()) {
    if (buckets_.size() >= kMaxAddresses) {
      // At the cap, only buckets that are full again are forgotten, since a new bucket would start
      // full anyway; if none is, the new address is refused.
      std::erase_if(buckets_, [this, now](const auto& item) { return Refilled(item.second, now) >= burst_; });
      if (buckets_.size() >= kMaxAddresses) return false;
    }
    found = buckets_.emplace(address, Bucket{burst_, now}).first;
  }
  Bucket& bucket = found->second;
  bucket.tokens = Refilled(bucket, now);
  bucket.at = now;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace tplpush::relay
