#pragma once
// What the handlers make of one call to the platform or the relay: whether
// it worked and, when not, what to tell the administrator.
#include <chrono>
#include <optional>

#include "account/session.h"
#include "http/request_failure.h"
#include "json/json_document.h"
#include "text/types.h"

namespace tplpush::account {

struct CallFailure {
  long errcode = 0;  // the reply's errcode; 0 when no usable reply came
  Text text{};       // worded for the administrator (see failure_text.h)
  Text errmsg{};     // the reply's errmsg as given, request id included; "" without a reply
};

// How one request went, as the request routines report it.
struct CallOutcome {
  http::RequestFailure failure = http::RequestFailure::kNone;
  Text status{};  // HttpFetch's status message, or the HTTP status code of HttpFetchObject
  std::chrono::microseconds roundTrip{0};  // the request's round trip (http::TransferResult)
};

// The failure of the call to `url`, nullopt when it worked: first a request
// that got no complete answer, then a body that is not a JSON object
// (`parsed` false), then a non-zero "errcode" in `reply`.
std::optional<CallFailure> CheckCall(const Text& url, const CallOutcome& outcome, bool parsed,
                                     const json::JsonDocument& reply);

// Remembers `token` as refused when the failure says the platform refused it.
void NoteRefusedToken(Session& session, const CallFailure& failure, const Text& token);

}  // namespace tplpush::account
