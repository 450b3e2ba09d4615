#pragma once
// Replies shaped like the platform's, for the benchmarks.
#include <string>

namespace tplpush::bench {

// A follower-list reply with `n` openids of 28 characters each.
inline std::string FollowerListReply(int n) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  std::string ids;
  unsigned state = 12345;
  std::string last;
  for (int i = 0; i < n; ++i) {
    std::string id = "o6_bmj";
    while (id.size() < 28) {
      state = state * 1103515245u + 12345u;
      id += kAlphabet[(state >> 16) % 64];
    }
    if (i) ids += ',';
    ids += '"' + id + '"';
    last = id;
  }
  return "{\"total\":" + std::to_string(n) + ",\"count\":" + std::to_string(n) + ",\"data\":{\"openid\":[" +
         ids + "]},\"next_openid\":\"" + last + "\"}";
}

}  // namespace tplpush::bench
