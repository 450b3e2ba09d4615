// Access tokens the relay has obtained, per account, kept until five
// minutes before they expire. An entry is keyed by the AppId and a SHA-256
// digest of the AppSecret, so only the AppSecret that obtained a token can
// get it back (or report it dead), and no AppSecret is kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "tools/relay/clock.h"

namespace tplpush::relay {

class TokenCache {
 public:
  static constexpr std::chrono::seconds kRenewMargin{300};
  static constexpr std::size_t kMaxEntries = 10000;
  static constexpr std::chrono::seconds kMinDropInterval{60};

  struct Token {
    std::string accessToken;
    std::chrono::seconds expiresIn;  // what is left of its lifetime
  };

  // The cached token for these credentials, unless it expires within the
  // margin (or there is none).
  std::optional<Token> Find(const std::string& appId, const std::string& appSecret, Clock::time_point now);

  // Keeps a token that expires `expiresIn` from `now`; one that would not
  // outlive the margin is not kept.
  void Store(const std::string& appId, const std::string& appSecret, const std::string& accessToken,
             std::chrono::seconds expiresIn, Clock::time_point now);

  // A caller holding these credentials reports `reportedToken` as refused
  // by the platform. The cached token is dropped only when it is that very
  // token and no token of these credentials was dropped within the last
  // kMinDropInterval; true when it was dropped. Anything else changes nothing.
  bool DropReported(const std::string& appId, const std::string& appSecret, const std::string& reportedToken,
                    Clock::time_point now);

  std::size_t Size() const;

  // The key of an account's entry: the AppId and the AppSecret's digest.
  static std::string Key(const std::string& appId, const std::string& appSecret);

 private:
  struct Entry {
    std::string accessToken;  // empty once dropped
    Clock::time_point expiry;
    std::optional<Clock::time_point> droppedAt;
  };

  bool RecentlyDropped(const Entry& entry, Clock::time_point now) const {
    return entry.droppedAt && now - *entry.droppedAt < kMinDropInterval;
  }

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// Lowercase hex SHA-256 of `data`.
std::string Sha256Hex(const std::string& data);

}  // namespace tplpush::relay
