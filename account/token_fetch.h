#pragma once
// The access token from the relay, with no window: asks the relay with the
// AppId and AppSecret (reporting a refused token, if any, and then forgetting
// it once the relay has answered). Only a token obtained is stored, with the
// AppId, the AppSecret and the current time, in the settings file; a failure
// stores nothing and says why.
#include <optional>
#include <string>

#include "text/types.h"

namespace tplpush::account {

struct TokenResult {
  Text token;                     // "" when none was obtained
  Text failure;                   // why not, worded for the administrator; "" with a token
  bool relayUnreachable = false;  // no connection to the relay could be made
};

// With the servers and the settings file at `settingsPath`.
TokenResult FetchAccessTokenAt(const std::string& settingsPath, std::optional<Text>& refusedToken,
                               const Text& appId, const Text& appSecret);

}  // namespace tplpush::account
