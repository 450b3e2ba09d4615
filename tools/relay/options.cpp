#include "tools/relay/options.h"

#include <charconv>

#include "tools/service/host_port.h"

namespace tplpush::relay {
namespace {

bool ParseInt(const std::string& text, int& value, int min, int max) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= min && value <= max;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg != "--listen" && arg != "--upstream" && arg != "--ca" && arg != "--cert" && arg != "--key" &&
        arg != "--upstream-timeout-ms") {
      error = "unknown argument \"" + arg + "\"";
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (arg == "--listen") {
      if (!tools::SplitHostPort(value, options.host, options.port)) {
        error = "--listen wants HOST:PORT, not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (arg == "--upstream") {
      std::string url = value;
      while (!url.empty() && url.back() == '/') url.pop_back();
      if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        error = "--upstream wants an http:// or https:// URL";
        return std::nullopt;
      }
      options.upstream = url;
    } else if (arg == "--ca") {
      options.caFile = value;
    } else if (arg == "--cert") {
      options.certFile = value;
    } else if (arg == "--key") {
      options.keyFile = value;
    } else {
      int ms = 0;
      if (!ParseInt(value, ms, 100, 120000)) {
        error = "--upstream-timeout-ms wants a number from 100 to 120000";
        return std::nullopt;
      }
      options.upstreamTimeout = std::chrono::milliseconds(ms);
    }
  }
  if (!options.help && options.certFile.has_value() != options.keyFile.has_value()) {
    error = "--cert and --key go together";
    return std::nullopt;
  }
  return options;
}

std::string UsageText() {
  return R"(Usage: tplpush-relay [--listen HOST:PORT] [--upstream URL] [--ca FILE]
                    [--cert FILE --key FILE] [--upstream-timeout-ms N]

The token relay that tplpush asks for access tokens. It answers
  GET /gettoken.asp?APPID=<AppId>&APPSECRET=<AppSecret>
with {"access_token":"...","expires_in":<seconds left>} on success, with the
platform's {"errcode","errmsg"} reply, unchanged, when the platform refuses
(for example 40125 invalid appsecret, or 40164 naming the caller address
missing from the account's IP whitelist), and with {"errcode":-1,"errmsg":...}
when the platform cannot be reached or answers something else. It obtains
tokens with the platform's stable-token call (POST /cgi-bin/stable_token,
force_refresh false) and keeps each account's token, keyed by the AppId and a
SHA-256 digest of the AppSecret, until five minutes before it expires.
Requests with the same AppId and AppSecret that find no cached token wait
together on one platform call; a slow platform holds up no other account.

A client whose token the platform refused may add "&invalid_token=<token>".
When that is the token cached for the same AppId and AppSecret, the relay
drops it and asks the platform again (force_refresh still false, so it gets
the token now in force), at most once a minute per account. A report that
does not match changes nothing.

Options:
  --listen HOST:PORT       address to listen on (default 127.0.0.1:8765); port 0
                           picks a free port. On start the relay prints
                           "listening on http(s)://HOST:PORT" as its first line.
  --upstream URL           the platform's API base (default https://api.weixin.qq.com)
  --ca FILE                PEM bundle of extra certificate authorities trusted for
                           the upstream besides the system store; the upstream's
                           certificate is always verified
  --cert FILE --key FILE   serve HTTPS with this PEM certificate and key
                           (default: plain HTTP)
  --upstream-timeout-ms N  give up on the platform after N ms in all (default
                           15000; connecting gets at most 10000 of them)
  --help                   show this text

Query strings longer than 2048 bytes are refused. A request head must arrive
whole within 5 s; a connection answers at most 5 requests, pipelined ones in
order. Connections are limited to 10000 (fewer when the open-file limit is
lower) and to 256 per client address; at a limit the connection that has
waited longest for a request makes room.

Each request is logged to stderr as one line: time, client address, the AppId
when it is "wx" and 16 hex digits (else "-"), and the outcome; never a request
line, query, header or body. SIGINT or SIGTERM stops accepting, answers the
requests in progress and exits; a second signal exits at once.
)";
}

}  // namespace tplpush::relay
