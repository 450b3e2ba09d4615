/*
 * Splits a HOST:PORT command-line address and accepts a bracketed IPv6 host.
 */
#include "tools/service/host_port.h"

#include <charconv>

namespace tplpush::tools {

bool SplitHostPort(const std::string& text, std::string& host, int& port) {
  // The split is at the last colon, so "[::1]:80" gives host "[::1]" and port text "80"; a leading
  // colon leaves no host.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, port);
  return !host.empty() && error == std::errc() && end == last && port >= 0 && port <= 65535;
}

}  // namespace tplpush::tools
