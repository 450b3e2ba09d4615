/*
 * Socket and response helpers for the helper-server tests. RawExchange sends a request and reads
 * until the server closes or goes silent. ParseOrdered parses JSON without throwing, and
 * IsPlatformMessage checks that a message ends in a request id.
 */
#include "tests/tools/tool_test_util.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "tests/support/loopback.h"

namespace tplpush::test {

std::string RawExchange(int port, const std::string& request, bool halfClose) {
  const int fd = ConnectToLoopback(port);
  if (fd < 0) return {};
  std::string response;
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (halfClose) ::shutdown(fd, SHUT_WR);
  char chunk[4096];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    // A 10000 ms poll timeout or a poll error ends the read, so a server that never closes yields
    // what it sent before ten silent seconds.
    if (::poll(&entry, 1, 10000) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    response.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return response;
}

nlohmann::ordered_json ParseOrdered(const std::string& body) {
  // The null callback and `false` turn off exceptions, so text that is not JSON gives a discarded
  // value.
  return nlohmann::ordered_json::parse(body, nullptr, false);
}

bool IsPlatformMessage(const std::string& errmsg, const std::string& text) {
  static const std::regex kRid(" rid: [0-9a-f]{8}-[0-9a-f]{8}-[0-9a-f]{8}");
  // The tail after `text` must match the whole pattern. With text "ok", "ok rid:
  // 0123abcd-0123abcd-0123abcd" matches, but the same string with anything appended does not.
  return errmsg.size() > text.size() && errmsg.compare(0, text.size(), text) == 0 &&
         std::regex_match(errmsg.substr(text.size()), kRid);
}

}  // namespace tplpush::test
