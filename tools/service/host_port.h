#pragma once
// The HOST:PORT form of a listening address on the helper servers' command lines.
#include <string>

namespace tplpush::tools {

// "HOST:PORT" ("[::1]:0" for IPv6, brackets dropped from `host`) into its
// parts, PORT from 0 to 65535; false when malformed, `host` and `port` then
// unspecified.
bool SplitHostPort(const std::string& text, std::string& host, int& port);

}  // namespace tplpush::tools
