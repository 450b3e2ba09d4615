#pragma once
// Failures worded for the administrator: short Chinese program text that
// always names the errcode or the address concerned.
#include "text/types.h"

namespace tplpush::account {

// A reply of the platform or of the relay that carries a non-zero errcode.
// Known errcodes get their own text; any other shows the platform's errmsg.
Text DescribePlatformError(long errcode, const Text& errmsg);

// A request that got no usable reply at all (not reachable, refused
// certificate, timed out). `url` is the request's address; only its scheme,
// host and port are shown, never its query (it may hold a secret or a token).
Text DescribeNoReply(const Text& url);

// True for the errcodes that say the access token is invalid or expired.
bool IsTokenRefused(long errcode);

}  // namespace tplpush::account
