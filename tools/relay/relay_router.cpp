/*
 * Turns a parsed request head into an answer: malformed or unsupported requests are refused at
 * once, token requests go to RelayService, and ComposeResponse writes the status line, headers and
 * body.
 */
#include "tools/relay/relay_router.h"

#include "text/words_for.h"
#include "tools/relay/request_target.h"

namespace tplpush::relay {
namespace {

constexpr text::Worded<int> kReasons[] = {
    {200, "OK"},
    {400, "Bad Request"},
    {404, "Not Found"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
    {505, "HTTP Version Not Supported"},
};

// A status missing from kReasons is worded by the fallback passed to WordsFor.
const char* Reason(int status) { return text::WordsFor(kReasons, status, "Internal Server Error"); }

}  // namespace

HttpAnswer Refusal(int status, const std::string& text, bool close) {
  return HttpAnswer{status, ErrorBody(text), close, {}, "refused: " + text};
}

// Every answer built here closes the connection; any status not listed becomes the 400 answer.
HttpAnswer Unreadable(int status) {
  switch (status) {
    case 413:
      return Refusal(413, "request body not accepted", true);
    case 414:
      return Refusal(414, "query string too long", true);
    case 431:
      return Refusal(431, "request head too large", true);
    case 505:
      return Refusal(505, "HTTP version not supported", true);
    default:
      return Refusal(400, "bad request (HTTP 400)", true);
  }
}

// Checks run in this order, and the first that fails answers through done before Route returns,
// with ticket 0; only the token path may answer later. head.version is 10 times the major plus the
// minor, so HTTP/1.9 is 19 and HTTP/2.0, at 20, gets 505.
RelayService::Ticket Route(RelayService& service, const RequestHead& head,
                           std::function<void(HttpAnswer)> done) {
  // An answer given at once: nothing waits.
  const auto now = [&done](HttpAnswer answer) {
    done(std::move(answer));
    return RelayService::Ticket{0};
  };
  // HTTP/1.x only (a higher minor version reads as 1.1).
  if (head.version < 10 || head.version > 19) return now(Unreadable(505));
  // Exactly one Host field in HTTP/1.1, at most one in HTTP/1.0.
  if (head.hostFields > 1 || (head.version >= 11 && head.hostFields == 0)) return now(Unreadable(400));
  // A body whose length cannot be told leaves the connection unreadable.
  if (head.bodyUnknown) return now(Unreadable(400));
  // Nothing the relay serves takes a body; it is refused unread.
  if (head.hasBody) return now(Unreadable(413));
  const RequestTarget target = ParseTarget(head.target);
  // Unlike Unreadable(414), this refusal keeps the connection open.
  if (target.query.size() > kMaxQueryBytes) return now(Refusal(414, "query string too long", false));
  // GET and HEAD are the relay's only methods, for every path.
  if (head.method != "GET" && head.method != "HEAD")
    return now(Refusal(501, "method not implemented", false));
  if (target.path != "/gettoken.asp") return now(Refusal(404, "not found", false));

  TokenRequest request{FirstParam(target, "APPID"), FirstParam(target, "APPSECRET"),
                       FirstParam(target, "invalid_token"), std::string(head.clientAddress)};
  // A missing APPID becomes an empty string, which the callback carries into the answer, with the
  // connection kept open.
  std::string appId = request.appId.value_or("");
  return service.GetToken(request, [done = std::move(done), appId = std::move(appId)](RelayReply reply) {
    done(HttpAnswer{reply.status, std::move(reply.body), false, appId, std::move(reply.outcome)});
  });
}

// For the line GET /x HTTP/1.1, the spaces sit at 3 and 6, the last word is HTTP/1.1 and the
// result is 11; a missing line end, a leading space, a single space or an empty target gives -1.
int RequestLineVersion(std::string_view head) {
  const std::size_t end = head.find("\r\n");
  if (end == std::string_view::npos) return -1;
  const std::string_view line = head.substr(0, end);
  const std::size_t firstSpace = line.find(' ');
  const std::size_t lastSpace = line.rfind(' ');
  if (firstSpace == 0 || firstSpace == std::string_view::npos || lastSpace <= firstSpace + 1) return -1;
  const std::string_view version = line.substr(lastSpace + 1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The version must be exactly eight characters with one digit on each side of the dot, so
  // HTTP/1.10 or HTTP/11.0 gives -1.
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !digit(version[5]) || version[6] != '.' ||
      !digit(version[7])) {
    return -1;
  }
  return 10 * (version[5] - '0') + (version[7] - '0');
}

std::string ComposeResponse(const HttpAnswer& answer, bool keepAlive, bool headOnly) {
  std::string response;
  response.reserve(160 + answer.body.size());
  response += "HTTP/1.1 ";
  response += std::to_string(answer.status);
  response += ' ';
  response += Reason(answer.status);
  response += "\r\n";
  // Content-Length always counts the whole body, so a HEAD answer announces the length of the body
  // it leaves out.
  if (!keepAlive) response += "Connection: close\r\n";
  response += "Content-Length: ";
  response += std::to_string(answer.body.size());
  response += "\r\nContent-Type: ";
  response += kJsonType;
  response += "\r\n";
  if (keepAlive) response += "Keep-Alive: timeout=5, max=5\r\n";
  response += "\r\n";
  if (!headOnly) response += answer.body;
  return response;
}

}  // namespace tplpush::relay
