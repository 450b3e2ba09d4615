// The parts of an HTTP request target ("/path?query#fragment", or the same
// after "http://host:port") the relay reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tplpush::relay {

struct RequestTarget {
  std::string path;   // percent-decoded
  std::string query;  // as sent: after the first '?', before any '#'
  // name=value pairs of the query split at '&', percent-decoded ('+' is a
  // space), in order; a pair without '=' has an empty value.
  std::vector<std::pair<std::string, std::string>> params;
};

RequestTarget ParseTarget(std::string_view target);

// "%41" and the like decoded; a '%' not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// The value of the first parameter called `name` (case matters); nullopt when there is none.
std::optional<std::string> FirstParam(const RequestTarget& target, std::string_view name);

}  // namespace tplpush::relay
