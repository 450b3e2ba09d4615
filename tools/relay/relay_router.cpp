#include "tools/relay/relay_router.h"

#include "tools/relay/request_target.h"

namespace tplpush::relay {
namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 503:
      return "Service Unavailable";
    default:
      return "Internal Server Error";
  }
}

bool MethodTakesBody(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}
bool KnownMethod(std::string_view method) {
  for (const char* known : {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "CONNECT", "TRACE"}) {
    if (method == known) return true;
  }
  return false;
}

}  // namespace

HttpAnswer Refusal(int status, const std::string& text, bool close) {
  return HttpAnswer{status, ErrorBody(text), close, {}, "refused: " + text};
}

HttpAnswer Unreadable(int status) {
  switch (status) {
    case 413:
      return Refusal(413, "request body not accepted", true);
    case 414:
      return Refusal(414, "query string too long", true);
    default:
      return Refusal(400, "bad request (HTTP 400)", true);
  }
}

void Route(RelayService& service, const RequestHead& head, std::function<void(HttpAnswer)> done) {
  // Nothing the relay serves takes a body; it is refused unread.
  if (head.hasBody) return done(Unreadable(413));
  const RequestTarget target = ParseTarget(head.target);
  if (target.query.size() > kMaxQueryBytes) return done(Refusal(414, "query string too long", false));
  if (head.method != "GET" && head.method != "HEAD") {
    // A method that needs a body, or one not known at all, is a bad request.
    const bool bad = MethodTakesBody(head.method) || !KnownMethod(head.method);
    return done(bad ? Refusal(400, "bad request (HTTP 400)", false) : Refusal(404, "not found", false));
  }
  if (target.path != "/gettoken.asp") return done(Refusal(404, "not found", false));

  TokenRequest request{FirstParam(target, "APPID"), FirstParam(target, "APPSECRET"),
                       FirstParam(target, "invalid_token")};
  std::string appId = request.appId.value_or("");
  service.GetToken(request, [done = std::move(done), appId = std::move(appId)](RelayReply reply) {
    done(HttpAnswer{200, std::move(reply.body), false, appId, std::move(reply.outcome)});
  });
}

std::string ComposeResponse(const HttpAnswer& answer, bool keepAlive, bool headOnly) {
  std::string response;
  response.reserve(160 + answer.body.size());
  response += "HTTP/1.1 ";
  response += std::to_string(answer.status);
  response += ' ';
  response += Reason(answer.status);
  response += "\r\n";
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
