// From a parsed request head to the relay's answer, and the answer's bytes.
// No network code here: the server feeds in what it parsed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/relay/relay_service.h"

namespace tplpush::relay {

inline constexpr std::size_t kMaxQueryBytes = 2048;
inline constexpr const char* kJsonType = "application/json; encoding=utf-8";

struct HttpAnswer {
  int status = 200;
  std::string body;
  bool close = false;   // the connection cannot carry another request
  std::string appId;    // for the log (LoggedAppId filters it)
  std::string outcome;  // for the log
};

struct RequestHead {
  std::string_view method;
  std::string_view target;
  int version = 11;          // HTTP/1.1: 11
  int hostFields = 1;        // how many Host header fields it has
  bool hasBody = false;      // a Content-Length above 0 or a chunked Transfer-Encoding
  bool bodyUnknown = false;  // a Transfer-Encoding whose last coding is not chunked
  std::string_view clientAddress;
};

// Answers one request; `done` runs at once (0 is returned) or later on the
// serving thread (the ticket of the request waiting on the platform, which
// RelayService::Abandon takes when the client goes).
RelayService::Ticket Route(RelayService& service, const RequestHead& head,
                           std::function<void(HttpAnswer)> done);

// The relay's own refusal with HTTP `status`, worded as it logs it.
HttpAnswer Refusal(int status, const std::string& text, bool close);
// A request that could not be read: 400, 413, 414, 431 or 505, and the
// connection closes.
HttpAnswer Unreadable(int status);

// The version a request head's first line ends in, 10 * major + minor
// ("HTTP/1.1": 11), when that line is a method, a target and "HTTP/" digit
// "." digit; -1 otherwise.
int RequestLineVersion(std::string_view head);

// The response bytes: status line, header lines (Connection, Content-Length,
// Content-Type, Keep-Alive) and, unless `headOnly`, the body.
// `keepAlive` false adds "Connection: close".
std::string ComposeResponse(const HttpAnswer& answer, bool keepAlive, bool headOnly);

}  // namespace tplpush::relay
