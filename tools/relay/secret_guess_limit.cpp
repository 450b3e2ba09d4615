/*
 * Counts the distinct secret keys sent to the platform within a sliding window, per AppId and per
 * client address. Allow first expires old entries, lets a key already in the window through free,
 * and otherwise checks the caps before recording the key. Accepted uncounts a key that proved
 * valid. The deque, the set and both count maps describe the same entries and change together.
 */
#include "tools/relay/secret_guess_limit.h"

namespace tplpush::relay {

bool SecretGuessLimit::Allow(const std::string& appId, const std::string& secretKey,
                             const std::string& address, Clock::time_point now) {
  // Old entries are expired first, so the counts below cover only the current window.
  Forget(now);
  // A key already in the window passes whatever AppId or address now asks for it.
  if (secrets_.count(secretKey) > 0) return true;
  const auto count = [](const std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? std::size_t{0} : found->second;
  };
  // With perWindow 30, the 31st new key for one AppId, or from one address, within the window is
  // refused.
  if (sent_.size() >= kMaxRemembered || count(perAppId_, appId) >= perWindow_ ||
      count(perAddress_, address) >= perWindow_) {
    return false;
  }
  sent_.push_back(Sent{now, appId, secretKey, address});
  secrets_.insert(secretKey);
  ++perAppId_[appId];
  ++perAddress_[address];
  return true;
}

void SecretGuessLimit::Accepted(const std::string& secretKey) {
  // Allow records each key at most once, so a single matching entry is removed.
  if (secrets_.erase(secretKey) == 0) return;
  for (auto it = sent_.begin(); it != sent_.end(); ++it) {
    if (it->secretKey == secretKey) {
      Decrement(perAppId_, it->appId);
      Decrement(perAddress_, it->address);
      sent_.erase(it);
      return;
    }
  }
}

void SecretGuessLimit::Forget(Clock::time_point now) {
  // An entry exactly kWindow old has already left the window.
  while (!sent_.empty() && now - sent_.front().at >= kWindow) {
    const Sent& oldest = sent_.front();
    secrets_.erase(oldest.secretKey);
    Decrement(perAppId_, oldest.appId);
    Decrement(perAddress_, oldest.address);
    sent_.pop_front();
  }
}

void SecretGuessLimit::Decrement(std::unordered_map<std::string, std::size_t>& counts,
                                 const std::string& key) {
  const auto found = counts.find(key);
  // Zero counts are erased, so the maps hold only keys with live entries.
  if (found != counts.end() && --found->second == 0) counts.erase(found);
}

}  // namespace tplpush::relay
