#include "tools/relay/relay_service.h"

#include <nlohmann/json.hpp>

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

}  // namespace

std::string ErrorBody(const std::string& errmsg, int errcode) {
  Json reply;
  reply["errcode"] = errcode;
  reply["errmsg"] = errmsg;
  return Dump(reply);
}

RelayReply RelayService::GetToken(const std::optional<std::string>& appId,
                                  const std::optional<std::string>& appSecret) {
  if (!appId || appId->empty()) return {ErrorBody("appid missing", 41002), "refused: appid missing"};
  if (!appSecret || appSecret->empty()) return {ErrorBody("appsecret missing", 41004), "refused: appsecret missing"};

  if (auto cached = cache_.Find(*appId, *appSecret, TokenCache::Clock::now())) {
    return {TokenBody(cached->accessToken, cached->expiresIn), "token from cache"};
  }

  const UpstreamReply upstream = upstream_.StableToken(*appId, *appSecret);
  if (!upstream.reached) {
    if (upstream.timedOut) return {ErrorBody("token service timed out"), "error: platform timed out"};
    return {ErrorBody("token service unreachable: " + upstream.error), "error: platform unreachable: " + upstream.error};
  }
  const Json reply = Json::parse(upstream.body, nullptr, false);
  if (reply.is_object()) {
    const auto token = reply.find("access_token");
    const auto expiresIn = reply.find("expires_in");
    if (token != reply.end() && token->is_string() && !token->get<std::string>().empty() &&
        expiresIn != reply.end() && expiresIn->is_number_integer() && expiresIn->get<int64_t>() > 0) {
      const std::chrono::seconds lifetime(expiresIn->get<int64_t>());
      cache_.Store(*appId, *appSecret, token->get<std::string>(), lifetime, TokenCache::Clock::now());
      return {TokenBody(token->get<std::string>(), lifetime), "token from platform"};
    }
    const auto errcode = reply.find("errcode");
    if (errcode != reply.end() && errcode->is_number_integer() && errcode->get<int64_t>() != 0) {
      // The platform's refusal goes back exactly as it came (40164 names the
      // address missing from the whitelist).
      return {upstream.body, "refused by platform: errcode " + std::to_string(errcode->get<int64_t>())};
    }
  }
  return {ErrorBody("token service reply not understood (HTTP " + std::to_string(upstream.status) + ")"),
          "error: platform reply not understood (HTTP " + std::to_string(upstream.status) + ")"};
}

}  // namespace tplpush::relay
