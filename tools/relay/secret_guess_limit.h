// How many different AppSecrets the relay takes to the platform, per AppId
// and per client address, within a sliding minute. A client rotating wrong
// AppSecrets would otherwise cost a platform call each (the account's
// quota, and the relay's standing with the platform); past the limit the
// relay refuses at once. An AppSecret already taken to the platform within
// the window is not counted again, so a client repeating its own secret
// (a busy platform, a token renewed) is never refused by it.
//
// Secrets are known only by the key the caller gives (the token cache's
// digest), never in the clear.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tools/relay/clock.h"

namespace tplpush::relay {

class SecretGuessLimit {
 public:
  static constexpr std::chrono::seconds kWindow{60};
  // Secrets remembered at most, all AppIds and addresses together; past it
  // new secrets are refused until the oldest leave the window.
  static constexpr std::size_t kMaxRemembered = 200000;

  explicit SecretGuessLimit(std::size_t perWindow) : perWindow_(perWindow) {}

  // Whether the secret `secretKey` of `appId`, asked for by `address`, may
  // go to the platform now; counts it when it is new to the window.
  bool Allow(const std::string& appId, const std::string& secretKey, const std::string& address,
             Clock::time_point now);

  // The secret obtained a token: it was no guess, and no longer counts.
  void Accepted(const std::string& secretKey);

  std::size_t Remembered() const { return sent_.size(); }

 private:
  struct Sent {
    Clock::time_point at;
    std::string appId;
    std::string secretKey;
    std::string address;
  };

  void Forget(Clock::time_point now);
  static void Decrement(std::unordered_map<std::string, std::size_t>& counts, const std::string& key);

  std::size_t perWindow_;
  std::deque<Sent> sent_;  // oldest first
  std::unordered_set<std::string> secrets_;
  std::unordered_map<std::string, std::size_t> perAppId_;
  std::unordered_map<std::string, std::size_t> perAddress_;
};

}  // namespace tplpush::relay
