#pragma once
// Checking and cracking a request URL.
#include <optional>
#include <string>

#include "text/types.h"

namespace tplpush::http {

struct RequestUrl {
  std::string url;      // what goes to libcurl: UTF-8, non-ASCII bytes percent-encoded
  bool secure = false;  // https
};

// The URL to request for `url` (program text): it must name the http or https
// scheme (none is ever supplied) and a host. User name, password and fragment
// are left out; a URL without a path requests "/" and then drops its query
// as well. nullopt when the URL does not parse or names another scheme.
std::optional<RequestUrl> ParseRequestUrl(const Text& url);

}  // namespace tplpush::http
