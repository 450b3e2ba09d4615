// What the relay answers to "/gettoken.asp?APPID=..&APPSECRET=..": a token
// from the cache or from the platform, or the platform's refusal as it
// came, or an error reply of its own ({"errcode":-1,"errmsg":...}).
#pragma once

#include <optional>
#include <string>

#include "tools/relay/token_cache.h"
#include "tools/relay/upstream.h"

namespace tplpush::relay {

struct RelayReply {
  std::string body;     // UTF-8 JSON
  std::string outcome;  // for the log; never holds an AppSecret or a token
};

class RelayService {
 public:
  RelayService(const Upstream& upstream, TokenCache& cache) : upstream_(upstream), cache_(cache) {}

  RelayReply GetToken(const std::optional<std::string>& appId, const std::optional<std::string>& appSecret);

 private:
  const Upstream& upstream_;
  TokenCache& cache_;
};

// {"errcode":-1,"errmsg":errmsg}
std::string ErrorBody(const std::string& errmsg, int errcode = -1);

}  // namespace tplpush::relay
