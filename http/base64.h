#pragma once
// Base64 with the standard alphabet (RFC 4648), "=" padding, no line breaks.
#include "text/types.h"

namespace tplpush::http {

// The Base64 text of `bytes`; empty for empty input.
Text Base64Encode(const Bytes& bytes);

}  // namespace tplpush::http
