#pragma once
// One blocking call to the platform whose reply is read as UTF-8 JSON, for
// the calls that need no window: a GET, or a POST of a JSON body.
// Certificates are always verified; no proxy, no redirects.
#include <chrono>
#include <optional>
#include <string>

#include "account/call_check.h"
#include "text/types.h"

namespace tplpush::account {

struct PlatformReply {
  std::string utf8;                    // the reply body as received
  std::optional<CallFailure> failure;  // no reply, no JSON object, or a non-zero errcode
};

// GET `url` when `jsonBody` is null, else POST it. The failure, when there is
// one, is worded as failure_text.h words it.
PlatformReply CallPlatform(const Text& url, const std::string* jsonBody, const std::string& caFile,
                           std::chrono::milliseconds deadline = std::chrono::seconds(30));

// What kind of failure a libcurl outcome is.
http::RequestFailure FailureOfCode(int curlCode);

// The failure a reply body carries: not a JSON object, or a non-zero
// "errcode" (its errmsg converted to program text). nullopt for a good reply.
std::optional<CallFailure> ReplyFailure(const Text& url, long httpStatus, std::string_view utf8);

}  // namespace tplpush::account
