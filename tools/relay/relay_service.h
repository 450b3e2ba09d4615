// What the relay answers to "/gettoken.asp?APPID=..&APPSECRET=..": a token
// from the cache or from the platform, or the platform's refusal as it
// came, or an error reply of its own ({"errcode":-1,"errmsg":...}).
//
// A client whose token the platform refused adds "&invalid_token=<token>".
// When that is the token cached for these very credentials, the relay drops
// it and asks the platform again (at most once a minute per account); any
// other report changes nothing.
//
// The platform's refusal of the credentials themselves (RefusesCredentials)
// is remembered for those very credentials (RefusalCache) and answered from
// memory while it lasts.
//
// The service runs on the serving thread. Requests with the same
// credentials that miss the cache wait together on one platform call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/relay/refusal_cache.h"
#include "tools/relay/token_cache.h"
#include "tools/relay/upstream.h"

namespace tplpush::relay {

struct TokenRequest {
  std::optional<std::string> appId;
  std::optional<std::string> appSecret;
  std::optional<std::string> reportedToken;  // invalid_token
};

struct RelayReply {
  std::string body;     // UTF-8 JSON
  std::string outcome;  // for the log; never holds an AppSecret or a token
};

class RelayService {
 public:
  using Done = std::function<void(RelayReply)>;
  // Runs a task on the serving thread; callable from any thread.
  using Post = std::function<void(std::function<void()>)>;

  RelayService(Upstream& upstream, TokenCache& cache, RefusalCache& refusals, Post post)
      : upstream_(upstream), cache_(cache), refusals_(refusals), post_(std::move(post)) {}

  // `done` runs on the serving thread: at once, or when the platform answered.
  void GetToken(const TokenRequest& request, Done done);

  // Platform calls under way.
  std::size_t CallsInFlight() const { return waiting_.size(); }

 private:
  struct Waiter {
    Done done;
    std::string outcomePrefix;
  };

  void Finish(const std::string& key, const std::string& appId, const std::string& appSecret,
              const UpstreamReply& upstream);

  Upstream& upstream_;
  TokenCache& cache_;
  RefusalCache& refusals_;
  Post post_;
  std::unordered_map<std::string, std::vector<Waiter>> waiting_;  // by TokenCache::Key
};

// {"errcode":-1,"errmsg":errmsg}
std::string ErrorBody(const std::string& errmsg, int errcode = -1);

// What the relay answers, and logs, when the platform call did not bring a
// usable reply: the client's text says what failed in words, without the
// platform's address or the transfer library's wording; the log line adds
// the detail.
RelayReply UnreachedReply(const UpstreamReply& upstream);

}  // namespace tplpush::relay
