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
//
// What waits on the platform is bounded (ServiceLimits): requests waiting,
// overall and per AppId, and platform calls under way; beyond them a request
// is answered at once with HTTP 503. New AppSecrets taken to the platform
// are limited per AppId and per client address (SecretGuessLimit); beyond
// that, HTTP 429. A request whose client has gone is abandoned: it no
// longer counts, while its platform call runs on for the cache.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/relay/refusal_cache.h"
#include "tools/relay/secret_guess_limit.h"
#include "tools/relay/token_cache.h"
#include "tools/relay/upstream.h"

namespace tplpush::relay {

struct TokenRequest {
  std::optional<std::string> appId;
  std::optional<std::string> appSecret;
  std::optional<std::string> reportedToken;  // invalid_token
  std::string clientAddress;
};

struct RelayReply {
  std::string body;     // UTF-8 JSON
  std::string outcome;  // for the log; never holds an AppSecret or a token
  int status = 200;     // HTTP status
};

struct ServiceLimits {
  std::size_t maxWaiting = 2048;            // requests waiting on the platform, all accounts
  std::size_t maxWaitingPerAppId = 256;     // of them, for one AppId
  std::size_t maxCalls = 256;               // platform calls under way (an upstream socket each)
  std::size_t maxNewSecretsPerMinute = 30;  // per AppId and per client address
};

class RelayService {
 public:
  using Done = std::function<void(RelayReply)>;
  // Runs a task on the serving thread; callable from any thread.
  using Post = std::function<void(std::function<void()>)>;

  // A request waiting on the platform; 0 for none.
  using Ticket = std::uint64_t;

  RelayService(Upstream& upstream, TokenCache& cache, RefusalCache& refusals, Post post,
               ServiceLimits limits = {})
      : upstream_(upstream),
        cache_(cache),
        refusals_(refusals),
        post_(std::move(post)),
        limits_(limits),
        guesses_(limits.maxNewSecretsPerMinute) {}

  // `done` runs on the serving thread: at once (and 0 is returned), or when
  // the platform answered (the returned ticket names the waiting request).
  Ticket GetToken(const TokenRequest& request, Done done);

  // The client of a waiting request has gone: its `done` is dropped unrun
  // and it no longer counts against the limits. Unknown tickets are ignored.
  void Abandon(Ticket ticket);

  // Platform calls under way.
  std::size_t CallsInFlight() const { return calls_.size(); }
  // Requests waiting on them.
  std::size_t Waiting() const { return tickets_.size(); }

 private:
  struct Waiter {
    Done done;
    std::string outcomePrefix;
  };
  struct Call {
    std::string appId;
    std::map<Ticket, Waiter> waiters;
  };

  void Finish(const std::string& key, const std::string& appId, const std::string& appSecret,
              const UpstreamReply& upstream);
  std::size_t WaitingFor(const std::string& appId) const;
  void CountWaiting(const std::string& appId, int change);

  Upstream& upstream_;
  TokenCache& cache_;
  RefusalCache& refusals_;
  Post post_;
  ServiceLimits limits_;
  SecretGuessLimit guesses_;
  std::unordered_map<std::string, Call> calls_;      // by TokenCache::Key
  std::unordered_map<Ticket, std::string> tickets_;  // waiting request: its call's key
  std::unordered_map<std::string, std::size_t> waitingPerAppId_;
  Ticket lastTicket_ = 0;
};

// {"errcode":-1,"errmsg":errmsg}
std::string ErrorBody(const std::string& errmsg, int errcode = -1);

// What the relay answers, and logs, when the platform call did not bring a
// usable reply: the client's text says what failed in words, without the
// platform's address or the transfer library's wording; the log line adds
// the detail.
RelayReply UnreachedReply(const UpstreamReply& upstream);

}  // namespace tplpush::relay
