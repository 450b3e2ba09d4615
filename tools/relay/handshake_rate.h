// New TLS handshakes per client address: a token bucket each, so that one
// address replaying a ClientHello gets at most `perSecond` signatures a
// second (after a burst of `burst`). A handshake refused here is closed
// before the server signs anything.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "tools/relay/clock.h"

namespace tplpush::relay {

class HandshakeRate {
 public:
  // Addresses tracked at most; past it, those whose bucket is full again are forgotten.
  static constexpr std::size_t kMaxAddresses = 65536;

  HandshakeRate(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

  // Takes a token of `address`'s bucket; false when it is empty.
  bool Take(const std::string& address, Clock::time_point now);
  // Whether `address`'s bucket holds a token now, taking none: a connection
  // that could not have its handshake is closed as it is accepted.
  bool Has(const std::string& address, Clock::time_point now) const;

  std::size_t Addresses() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double Refilled(const Bucket& bucket, Clock::time_point now) const;

  double perSecond_;
  double burst_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace tplpush::relay
