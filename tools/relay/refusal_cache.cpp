#include "tools/relay/refusal_cache.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace tplpush::relay {

RefusalCache::RefusalCache(std::chrono::milliseconds lifetime) : lifetime_(lifetime) {
  if (RAND_bytes(hmacKey_, sizeof hmacKey_) != 1) throw std::runtime_error("no random bytes for a key");
}

std::string RefusalCache::Key(const std::string& appId, const std::string& appSecret) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), hmacKey_, sizeof hmacKey_, reinterpret_cast<const unsigned char*>(appSecret.data()),
           appSecret.size(), digest, &length) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  // The AppId cannot hold a 0 byte (it comes from a query string), so the
  // separator keeps keys of different accounts apart.
  std::string key = appId;
  key += '\0';
  key.append(reinterpret_cast<const char*>(digest), length);
  return key;
}

std::optional<std::string> RefusalCache::Find(const std::string& appId, const std::string& appSecret,
                                              Clock::time_point now) {
  while (!order_.empty() && order_.front().expiry <= now) DropOldest();
  if (order_.empty()) return std::nullopt;
  const auto found = entries_.find(Key(appId, appSecret));
  if (found == entries_.end()) return std::nullopt;
  return found->second->reply;
}

void RefusalCache::Store(const std::string& appId, const std::string& appSecret, const std::string& reply,
                         Clock::time_point now) {
  std::string key = Key(appId, appSecret);
  if (const auto found = entries_.find(key); found != entries_.end()) {
    // Stored again: it moves to the end with a fresh lifetime.
    bytes_ -= Cost(*found->second);
    order_.erase(found->second);
    entries_.erase(found);
  }
  Entry entry{std::move(key), reply, now + lifetime_};
  const std::size_t cost = Cost(entry);
  if (cost > kMaxBytes) return;
  while (!order_.empty() &&
         (order_.front().expiry <= now || entries_.size() >= kMaxEntries || bytes_ + cost > kMaxBytes)) {
    DropOldest();
  }
  order_.push_back(std::move(entry));
  entries_.emplace(order_.back().key, std::prev(order_.end()));
  bytes_ += cost;
}

void RefusalCache::DropOldest() {
  bytes_ -= Cost(order_.front());
  entries_.erase(order_.front().key);
  order_.pop_front();
}

bool RefusesCredentials(long long errcode) {
  switch (errcode) {
    case 40001:  // invalid credential: the AppSecret is wrong
    case 40013:  // invalid appid
    case 40125:  // invalid appsecret
    case 40164:  // the caller's address is not on the whitelist
    case 40243:  // the AppSecret is frozen
    case 41002:  // appid missing
    case 41004:  // appsecret missing
      return true;
    default:
      return false;
  }
}

}  // namespace tplpush::relay
