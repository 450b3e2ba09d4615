#include "tools/relay/relay_service.h"

#include <nlohmann/json.hpp>

#include "text/words_for.h"

namespace tplpush::relay {
namespace {

using Json = nlohmann::ordered_json;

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

void RelayService::GetToken(const TokenRequest& request, Done done) {
  const std::optional<std::string>& appId = request.appId;
  const std::optional<std::string>& appSecret = request.appSecret;
  if (!appId || appId->empty()) return done({ErrorBody("appid missing", 41002), "refused: appid missing"});
  if (!appSecret || appSecret->empty()) {
    return done({ErrorBody("appsecret missing", 41004), "refused: appsecret missing"});
  }

  const auto now = Clock::now();
  std::string outcomePrefix;
  if (request.reportedToken && !request.reportedToken->empty()) {
    outcomePrefix = cache_.DropReported(*appId, *appSecret, *request.reportedToken, now)
                        ? "reported token dropped, "
                        : "report ignored, ";
  }
  if (auto cached = cache_.Find(*appId, *appSecret, now)) {
    return done({TokenBody(cached->accessToken, cached->expiresIn), outcomePrefix + "token from cache"});
  }
  if (auto refused = refusals_.Find(*appId, *appSecret, now)) {
    return done({std::move(*refused), outcomePrefix + "refusal from memory"});
  }

  const std::string key = TokenCache::Key(*appId, *appSecret);
  auto [waiting, first] = waiting_.try_emplace(key);
  waiting->second.push_back(Waiter{std::move(done), std::move(outcomePrefix)});
  if (!first) return;
  upstream_.StableToken(*appId, *appSecret,
                        [this, key, appId = *appId, appSecret = *appSecret](UpstreamReply reply) {
                          post_([this, key, appId, appSecret, reply = std::move(reply)] {
                            Finish(key, appId, appSecret, reply);
                          });
                        });
}

void RelayService::Finish(const std::string& key, const std::string& appId, const std::string& appSecret,
                          const UpstreamReply& upstream) {
  const auto found = waiting_.find(key);
  if (found == waiting_.end()) return;
  const std::vector<Waiter> waiters = std::move(found->second);
  waiting_.erase(found);

  RelayReply answer;
  if (!upstream.reached) {
    answer = UnreachedReply(upstream);
  } else {
    answer = {ErrorBody("token service reply not understood (HTTP " + std::to_string(upstream.status) + ")"),
              "error: platform reply not understood (HTTP " + std::to_string(upstream.status) + ")"};
    const Json reply = Json::parse(upstream.body, nullptr, false);
    if (reply.is_object()) {
      const auto token = reply.find("access_token");
      const auto expiresIn = reply.find("expires_in");
      const auto errcode = reply.find("errcode");
      if (token != reply.end() && token->is_string() && !token->get<std::string>().empty() &&
          expiresIn != reply.end() && expiresIn->is_number_integer() && expiresIn->get<int64_t>() > 0) {
        const std::chrono::seconds lifetime(expiresIn->get<int64_t>());
        cache_.Store(appId, appSecret, token->get<std::string>(), lifetime, Clock::now());
        answer = {TokenBody(token->get<std::string>(), lifetime), "token from platform"};
      } else if (errcode != reply.end() && errcode->is_number_integer() && errcode->get<int64_t>() != 0) {
        // The platform's refusal goes back exactly as it came (40164 names the
        // address missing from the whitelist).
        const int64_t code = errcode->get<int64_t>();
        answer = {upstream.body, "refused by platform: errcode " + std::to_string(code)};
        if (RefusesCredentials(code)) refusals_.Store(appId, appSecret, upstream.body, Clock::now());
      }
    }
  }
  for (const Waiter& waiter : waiters) waiter.done({answer.body, waiter.outcomePrefix + answer.outcome});
}

}  // namespace tplpush::relay
