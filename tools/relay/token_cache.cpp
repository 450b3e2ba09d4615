/*
 * Keeps each account's access token in a map guarded by one mutex, keyed by the AppId and the
 * AppSecret's SHA-256 hex. Find hands out a token only while more than kRenewMargin of its life is
 * left. Store overwrites a key's token and expiry. DropReported empties a token and stamps
 * droppedAt, which rate-limits later drops and protects the entry from removal for
 * kMinDropInterval.
 */
#include "tools/relay/token_cache.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tplpush::relay {

// Each digest byte becomes two lowercase hex digits, high nibble first: 0xa3 gives "a3", so
// SHA-256's 32 bytes give 64 characters. Throws std::runtime_error when OpenSSL reports failure.
std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

std::string TokenCache::Key(const std::string& appId, const std::string& appSecret) {
  // The AppId cannot hold a 0 byte (it comes from a query string), so the
  // separator keeps keys of different accounts apart.
  return appId + '\0' + Sha256Hex(appSecret);
}

std::optional<TokenCache::Token> TokenCache::Find(const std::string& appId, const std::string& appSecret,
                                                  Clock::time_point now) {
  const std::string key = Key(appId, appSecret);
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // An entry is stale once a drop has emptied it or once it is within the margin of expiry. With
  // expiry at now + 400 s it is still returned, but at now + 300 s it is not. The expiresIn handed
  // back is the full time left, not reduced by the margin.
  if (it->second.accessToken.empty() || it->second.expiry - kRenewMargin <= now) {
    // A dropped entry stays while it still limits further drops.
    if (!RecentlyDropped(it->second, now)) entries_.erase(it);
    return std::nullopt;
  }
  return Token{it->second.accessToken,
               std::chrono::duration_cast<std::chrono::seconds>(it->second.expiry - now)};
}

void TokenCache::Store(const std::string& appId, const std::string& appSecret, const std::string& accessToken,
                       std::chrono::seconds expiresIn, Clock::time_point now) {
  // With a 300 s margin, a 300 s token is ignored and a 301 s one is kept.
  if (expiresIn <= kRenewMargin) return;
  const std::string key = Key(appId, appSecret);
  std::lock_guard lock(mutex_);
  // Room is made only for a new key: stale entries that were not recently dropped are purged, and
  // if the map is still at kMaxEntries the token is not kept.
  if (entries_.size() >= kMaxEntries && entries_.count(key) == 0) {
    std::erase_if(entries_, [this, now](const auto& item) {
      const Entry& entry = item.second;
      return (entry.accessToken.empty() || entry.expiry - kRenewMargin <= now) &&
             !RecentlyDropped(entry, now);
    });
    if (entries_.size() >= kMaxEntries) return;
  }
  // droppedAt is left as it was, so a token stored right after a drop still cannot be dropped
  // within kMinDropInterval.
  Entry& entry = entries_[key];
  entry.accessToken = accessToken;
  entry.expiry = now + expiresIn;
}

bool TokenCache::DropReported(const std::string& appId, const std::string& appSecret,
                              const std::string& reportedToken, Clock::time_point now) {
  if (reportedToken.empty()) return false;
  const std::string key = Key(appId, appSecret);
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.accessToken != reportedToken || RecentlyDropped(it->second, now)) {
    return false;
  }
  it->second.accessToken.clear();
  it->second.droppedAt = now;
  return true;
}

std::size_t TokenCache::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tplpush::relay
