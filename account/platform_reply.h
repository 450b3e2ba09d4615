#pragma once
// What a list request of the platform brought back: usable data, or the
// failure worded for the administrator.
#include <optional>

#include "account/session.h"
#include "json/json_document.h"
#include "text/types.h"

namespace tplpush::account {

// The failure of the request to `url` whose body was `body` and whose parsed
// reply is `reply`, or nullopt when the reply is usable: an empty body is no
// reply (DescribeNoReply), a non-zero "errcode" the platform's refusal
// (DescribePlatformError, and a refused token is noted in `session`), and a
// reply that is neither is usable only when `usable` says so (otherwise it is
// taken as no reply).
std::optional<Text> ReplyFailure(const Text& url, const Text& body, const JsonDocument& reply,
                                 bool usable, Session& session, const Text& token);

}  // namespace tplpush::account
