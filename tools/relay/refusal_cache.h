// The platform's refusals of AppId and AppSecret pairs, remembered for a
// while and answered from memory, so that clients repeating wrong
// credentials do not spend the server's calls. An entry is keyed by the
// AppId and an HMAC-SHA256 of the AppSecret under a key drawn at random
// when the cache is made: no AppSecret is kept, and a digest cannot be
// checked against a guessed secret outside this process. Only the very
// pair that was refused is answered from memory; any other AppSecret of
// the same AppId goes to the platform as before.
//
// The cache holds at most kMaxEntries entries and kMaxBytes of keys and
// replies; the oldest entry makes room.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "tools/relay/clock.h"

namespace tplpush::relay {

class RefusalCache {
 public:
  static constexpr std::size_t kMaxEntries = 50000;
  static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

  // `lifetime`: how long a refusal is answered from memory (the relay's
  // --refusal-memory-ms, a minute unless told).
  explicit RefusalCache(std::chrono::milliseconds lifetime);

  // The platform's reply that refused this very pair within the lifetime.
  std::optional<std::string> Find(const std::string& appId, const std::string& appSecret,
                                  Clock::time_point now);

  // Remembers `reply`, the platform's refusal of the pair, from `now` on.
  void Store(const std::string& appId, const std::string& appSecret, const std::string& reply,
             Clock::time_point now);

  std::size_t Size() const { return entries_.size(); }
  std::chrono::milliseconds Lifetime() const { return lifetime_; }

  // The entry key: the AppId, a 0 byte, and the 32 bytes of the secret's HMAC.
  std::string Key(const std::string& appId, const std::string& appSecret) const;

 private:
  struct Entry {
    std::string key;
    std::string reply;
    Clock::time_point expiry;
  };
  using Order = std::list<Entry>;  // oldest first; all live equally long

  void DropOldest();
  static std::size_t Cost(const Entry& entry) { return 2 * entry.key.size() + entry.reply.size() + 128; }

  std::chrono::milliseconds lifetime_;
  unsigned char hmacKey_[32];
  Order order_;
  std::unordered_map<std::string, Order::iterator> entries_;
  std::size_t bytes_ = 0;
};

// Whether a platform errcode refuses the credentials themselves (wrong
// AppId or AppSecret, a frozen AppSecret, a caller not on the whitelist),
// as opposed to a failure that may pass, such as a busy or rate-limited
// platform.
bool RefusesCredentials(long long errcode);

}  // namespace tplpush::relay
