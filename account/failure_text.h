#pragma once
// Failures worded for the administrator: short Chinese program text that
// always names the errcode or the address concerned.
#include "http/request_failure.h"
#include "text/types.h"

namespace tplpush::account {

// A reply of the platform or of the relay that carries a non-zero errcode.
// Known errcodes get their own text; any other shows the platform's errmsg.
// Every text is short (it must fit the send status label) and ends with
// the errcode in parentheses.
Text DescribePlatformError(long errcode, const Text& errmsg);

// The same refusal in a few characters, for a list's cell: "已取消关注(43004)",
// "错误(45047)" for an errcode without words of its own.
Text ShortPlatformError(long errcode);

// A request that got no usable reply at all (not reachable, refused
// certificate, timed out). `url` is the request's address; only its scheme,
// host and port are shown, never its path or query (the query may hold a
// secret or a token). `detail`, when not empty, is added in parentheses (the
// numbered failure text of HttpFetch).
Text DescribeNoReply(const Text& url, http::RequestFailure failure = http::RequestFailure::kBroken,
                     const Text& detail = {});

// A reply that came but is not what the call expects: no JSON, or an HTTP
// error status without an errcode. `status` is the HTTP status line or code.
Text DescribeUnexpectedReply(const Text& url, const Text& status);

// The scheme, host and port of `url`: what may be shown of an address.
Text ShownAddress(const Text& url);

// True for the errcodes that say the access token is invalid or expired.
bool IsTokenRefused(long errcode);

}  // namespace tplpush::account
