/*
 * Splits an HTTP request target into a percent-decoded path and query parameters. ParseTarget
 * reduces an absolute-form target to its path and query, drops the fragment, decodes the path with
 * '+' kept literal, keeps the raw query, and splits it into decoded name=value pairs in order.
 * FirstParam then looks a name up by exact match.
 */
#include "tools/relay/request_target.h"

namespace tplpush::relay {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool IsScheme(std::string_view text) {
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !alpha(text.front())) return false;
  for (const char c : text) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Two characters must follow the '%': "%41" becomes 'A', while "%4" at the end or "%zz" stays
    // as sent.
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += (plusIsSpace && c == '+') ? ' ' : c;
    }
  }
  return decoded;
}

RequestTarget ParseTarget(std::string_view target) {
  RequestTarget parsed;
  // The absolute form ("http://host:port/path?query") names the same path
  // and query as the origin form.
  const std::size_t scheme = target.find("://");
  if (scheme != std::string_view::npos && IsScheme(target.substr(0, scheme))) {
    const std::size_t path = target.find_first_of("/?#", scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
    if (target.front() != '/') parsed.path.push_back('/');
  }
  const std::size_t hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  const std::size_t question = target.find('?');
  // The path is decoded with '+' kept, unlike the query.
  parsed.path += PercentDecode(target.substr(0, question), false);
  if (question == std::string_view::npos) return parsed;
  parsed.query = std::string(target.substr(question + 1));
  std::string_view rest = parsed.query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // The empty pairs left by "&&" or a trailing '&' are skipped.
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    // Only the first '=' splits: "a=1=2" gives name "a" and value "1=2", while "flag" gives an
    // empty value.
    parsed.params.emplace_back(
        PercentDecode(pair.substr(0, equals), true),
        equals == std::string_view::npos ? std::string() : PercentDecode(pair.substr(equals + 1), true));
  }
  return parsed;
}

std::optional<std::string> FirstParam(const RequestTarget& target, std::string_view name) {
  for (const auto& [key, value] : target.params) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace tplpush::relay
