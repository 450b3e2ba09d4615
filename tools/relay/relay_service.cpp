/*
 * Answers token requests on the serving thread. GetToken first checks the request's credentials,
 * then tries the token cache, the refusal memory and the waiting limits, and finally joins or
 * starts a single platform call for each credential key. That call's callback uses post_ to bring
 * Finish back to the serving thread, where Finish fills the caches and answers every waiter at
 * once. Abandon removes a single waiter. Three structures must stay in step: calls_ (key to its
 * call and waiters), tickets_ (ticket to key) and waitingPerAppId_ (waiting counts); each waiter
 * is entered into all three and removed from all three.
 */
#include "tools/relay/relay_service.h"

#include <nlohmann/json.hpp>

#include "text/words_for.h"

namespace tplpush::relay {
namespace {

using Json = nlohmann::ordered_json;

// Compact single-line output with ensure_ascii off; invalid UTF-8 is replaced instead of making
// dump throw.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string TokenBody(const std::string& token, std::chrono::seconds expiresIn) {
  Json reply;
  reply["access_token"] = token;
  reply["expires_in"] = expiresIn.count();
  return Dump(reply);
}

// What failed, in words, after "token service " (to the client) or
// "platform " (in the log).
constexpr text::Worded<UpstreamFailure> kFailureWords[] = {
    {UpstreamFailure::kTimedOut, "timed out"},
    {UpstreamFailure::kNameNotResolved, "unreachable: its name does not resolve"},
    {UpstreamFailure::kConnectFailed, "unreachable: no connection"},
    {UpstreamFailure::kCertificateRefused, "unreachable: its certificate is not trusted"},
    {UpstreamFailure::kTlsFailed, "unreachable: no secure connection"},
    {UpstreamFailure::kReplyTooLarge, "reply too large"},
    {UpstreamFailure::kNotStarted, "request could not be made"},
};

const char* FailureWords(UpstreamFailure failure) {
  return text::WordsFor(kFailureWords, failure, "unreachable: connection failed");
}

}  // namespace

// The client's errmsg carries only the fixed words, while upstream.error goes into the log outcome
// alone. For example, kTimedOut with error "x" gives errmsg "token service timed out" and outcome
// "error: platform timed out (x)". The status stays 200.
RelayReply UnreachedReply(const UpstreamReply& upstream) {
  const std::string words = FailureWords(upstream.failure);
  std::string outcome = "error: platform " + words;
  if (!upstream.error.empty()) outcome += " (" + upstream.error + ")";
  return {ErrorBody("token service " + words), std::move(outcome)};
}

std::string ErrorBody(const std::string& errmsg, int errcode) {
  Json reply;
  reply["errcode"] = errcode;
  reply["errmsg"] = errmsg;
  return Dump(reply);
}

RelayService::Ticket RelayService::GetToken(const TokenRequest& request, Done done) {
  const std::optional<std::string>& appId = request.appId;
  const std::optional<std::string>& appSecret = request.appSecret;
  // The AppId is checked before the AppSecret, so a request missing both gets 41002 only. A return
  // of 0 means `done` has already run.
  if (!appId || appId->empty()) {
    done({ErrorBody("appid missing", 41002), "refused: appid missing"});
    return 0;
  }
  if (!appSecret || appSecret->empty()) {
    done({ErrorBody("appsecret missing", 41004), "refused: appsecret missing"});
    return 0;
  }

  const auto now = Clock::now();
  std::string outcomePrefix;
  // The report is handled before the cache lookup, so a dropped token cannot be served by the very
  // next step. The prefix records the report's result in whatever outcome follows.
  if (request.reportedToken && !request.reportedToken->empty()) {
    outcomePrefix = cache_.DropReported(*appId, *appSecret, *request.reportedToken, now)
                        ? "reported token dropped, "
                        : "report ignored, ";
  }
  if (auto cached = cache_.Find(*appId, *appSecret, now)) {
    done({TokenBody(cached->accessToken, cached->expiresIn), outcomePrefix + "token from cache"});
    return 0;
  }
  if (auto refused = refusals_.Find(*appId, *appSecret, now)) {
    done({std::move(*refused), outcomePrefix + "refusal from memory"});
    return 0;
  }

  const std::string key = TokenCache::Key(*appId, *appSecret);
  auto call = calls_.find(key);
  // Joining a call already under way needs no call slot. With 256 calls running, a request for a
  // running key is still accepted while the waiting limits allow it; a request for a new key is
  // refused with 503.
  if (tickets_.size() >= limits_.maxWaiting || WaitingFor(*appId) >= limits_.maxWaitingPerAppId ||
      (call == calls_.end() && calls_.size() >= limits_.maxCalls)) {
    done(
        {ErrorBody("token service busy, try again later"), outcomePrefix + "refused: too many waiting", 503});
    return 0;
  }
  // Only a request that would start a new platform call is counted as a guess; joiners of a
  // running call are not.
  if (call == calls_.end() && !guesses_.Allow(*appId, key, request.clientAddress, now)) {
    done({ErrorBody("too many different AppSecrets tried, try again later"),
          outcomePrefix + "refused: too many different AppSecrets", 429});
    return 0;
  }

  // Tickets start at 1, which keeps 0 free to mean "answered at once".
  const Ticket ticket = ++lastTicket_;
  const bool first = call == calls_.end();
  if (first) call = calls_.emplace(key, Call{*appId, {}}).first;
  call->second.waiters.emplace(ticket, Waiter{std::move(done), std::move(outcomePrefix)});
  tickets_.emplace(ticket, key);
  CountWaiting(*appId, +1);
  // Only the first waiter for a key starts the platform call; later ones just wait on it.
  if (!first) return ticket;
  // The callback may run off the serving thread, so it only posts Finish. It captures copies of
  // the credentials because `request` does not outlive GetToken.
  upstream_.StableToken(*appId, *appSecret,
                        [this, key, appId = *appId, appSecret = *appSecret](UpstreamReply reply) {
                          post_([this, key, appId, appSecret, reply = std::move(reply)] {
                            Finish(key, appId, appSecret, reply);
                          });
                        });
  return ticket;
}

void RelayService::Abandon(Ticket ticket) {
  const auto found = tickets_.find(ticket);
  if (found == tickets_.end()) return;
  const auto call = calls_.find(found->second);
  // The ticket goes even when its call is already gone.
  tickets_.erase(found);
  if (call == calls_.end()) return;
  // The call itself runs on: its answer still fills the cache.
  if (call->second.waiters.erase(ticket) > 0) CountWaiting(call->second.appId, -1);
}

std::size_t RelayService::WaitingFor(const std::string& appId) const {
  const auto found = waitingPerAppId_.find(appId);
  return found == waitingPerAppId_.end() ? 0 : found->second;
}

// operator[] creates a missing count at 0. A change of 0 or less decrements. An entry reaching 0
// is erased, so the map holds only AppIds that have waiters.
void RelayService::CountWaiting(const std::string& appId, int change) {
  std::size_t& count = waitingPerAppId_[appId];
  count = change > 0 ? count + 1 : count - 1;
  if (count == 0) waitingPerAppId_.erase(appId);
}

void RelayService::Finish(const std::string& key, const std::string& appId, const std::string& appSecret,
                          const UpstreamReply& upstream) {
  const auto found = calls_.find(key);
  if (found == calls_.end()) return;
  // The waiters are taken out and all bookkeeping is settled before any `done` runs, so the counts
  // are already final when the answers go out.
  const std::map<Ticket, Waiter> waiters = std::move(found->second.waiters);
  calls_.erase(found);
  for (const auto& [ticket, waiter] : waiters) {
    tickets_.erase(ticket);
    CountWaiting(appId, -1);
  }

  RelayReply answer;
  if (!upstream.reached) {
    answer = UnreachedReply(upstream);
  } else {
    // This is the answer unless the body yields a token or a nonzero errcode; for example, an HTML
    // page with status 502 gives "token service reply not understood (HTTP 502)".
    answer = {ErrorBody("token service reply not understood (HTTP " + std::to_string(upstream.status) + ")"),
              "error: platform reply not understood (HTTP " + std::to_string(upstream.status) + ")"};
    // With exceptions off, malformed input yields a discarded value, which is not an object and so
    // keeps the default answer.
    const Json reply = Json::parse(upstream.body, nullptr, false);
    if (reply.is_object()) {
      const auto token = reply.find("access_token");
      const auto expiresIn = reply.find("expires_in");
      const auto errcode = reply.find("errcode");
      // The token must be a non-empty string and expires_in a positive integer.
      // {"access_token":"t","expires_in":7200} is cached for 7200 s. When a body holds both a
      // token and an errcode, the token wins.
      if (token != reply.end() && token->is_string() && !token->get<std::string>().empty() &&
          expiresIn != reply.end() && expiresIn->is_number_integer() && expiresIn->get<int64_t>() > 0) {
        const std::chrono::seconds lifetime(expiresIn->get<int64_t>());
        cache_.Store(appId, appSecret, token->get<std::string>(), lifetime, Clock::now());
        // A secret that obtained a token stops counting against the guess limit.
        guesses_.Accepted(key);
        answer = {TokenBody(token->get<std::string>(), lifetime), "token from platform"};
      } else if (errcode != reply.end() && errcode->is_number_integer() && errcode->get<int64_t>() != 0) {
        // The platform's refusal goes back exactly as it came (40164 names the
        // address missing from the whitelist).
        const int64_t code = errcode->get<int64_t>();
        answer = {upstream.body, "refused by platform: errcode " + std::to_string(code)};
        // Every refusal is passed on, but only the codes RefusesCredentials picks are remembered.
        if (RefusesCredentials(code)) refusals_.Store(appId, appSecret, upstream.body, Clock::now());
      }
    }
  }
  // Every waiter gets the shared outcome behind its own prefix; the status stays at its default of
  // 200.
  for (const auto& [ticket, waiter] : waiters)
    waiter.done({answer.body, waiter.outcomePrefix + answer.outcome});
}

}  // namespace tplpush::relay
