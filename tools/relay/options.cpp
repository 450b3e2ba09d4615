/*
 * Reads the relay's command line into Options one flag at a time, each flag but --help taking the
 * next argument as its value, and stops at the first mistake with nullopt and a worded error;
 * UsageText holds the help text that main hands to ServiceMain.
 */
#include "tools/relay/options.h"

#include <charconv>

#include "tools/service/host_port.h"

namespace tplpush::relay {
namespace {

// Accepts only a whole decimal int within [min, max]: from_chars takes no leading space or plus
// sign, trailing text leaves ptr short of end, and a number past int's range sets ec; for example
// "1500" with 100 to 120000 gives true, while "15s", or "-5" with min 1, gives false. value may be
// written before the range check fails, which matters nowhere because every caller gives up on
// false.
bool ParseInt(const std::string& text, int& value, int min, int max) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= min && value <= max;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  // A flag given twice keeps its last value, since each branch only assigns.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // --help takes no value and does not end the loop, so later arguments are still checked and an
    // unknown one still fails.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    // This is checked before the value is fetched, so a misspelt flag is reported as unknown
    // rather than as missing its value.
    if (arg != "--listen" && arg != "--upstream" && arg != "--ca" && arg != "--cert" && arg != "--key" &&
        arg != "--upstream-timeout-ms" && arg != "--refusal-memory-ms" && arg != "--handshake-rate") {
      error = "unknown argument \"" + arg + "\"";
      return std::nullopt;
    }
    // A flag given as the last argument has no value to take.
    if (i + 1 >= args.size()) {
      error = arg + " needs a value";
      return std::nullopt;
    }
    // The next argument is consumed whatever it looks like: in --ca --cert, the text --cert
    // becomes the CA file name and is not read as a flag.
    const std::string& value = args[++i];
    if (arg == "--listen") {
      if (!tools::SplitHostPort(value, options.host, options.port)) {
        error = "--listen wants HOST:PORT, not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (arg == "--upstream") {
      std::string url = value;
      while (!url.empty() && url.back() == '/') url.pop_back();
      // rfind from position 0 tests only for the prefix, and the scheme matches only in lower
      // case.
      if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        error = "--upstream wants an http:// or https:// URL";
        return std::nullopt;
      }
      options.upstream = url;
    } else if (arg == "--ca") {
      // The CA file, certificate and key are only recorded here; Run reads them and reports files
      // it cannot read.
      options.caFile = value;
    } else if (arg == "--cert") {
      options.certFile = value;
    } else if (arg == "--key") {
      options.keyFile = value;
    } else if (arg == "--refusal-memory-ms") {
      // The bounds of 1 to 60000 ms keep the remembered refusal at no more than the default
      // minute.
      int ms = 0;
      if (!ParseInt(value, ms, 1, 60000)) {
        error = "--refusal-memory-ms wants a number from 1 to 60000";
        return std::nullopt;
      }
      options.refusalLifetime = std::chrono::milliseconds(ms);
    } else if (arg == "--handshake-rate") {
      // Parsed straight into Options; main sets the handshake burst to four times this value.
      if (!ParseInt(value, options.handshakesPerSecond, 1, 100000)) {
        error = "--handshake-rate wants a number from 1 to 100000";
        return std::nullopt;
      }
    } else {
      // Only --upstream-timeout-ms reaches this branch, because the name check above has ruled out
      // every other flag.
      int ms = 0;
      // At least 100 ms in all; Run caps the connecting part of the timeout at 10000 ms.
      if (!ParseInt(value, ms, 100, 120000)) {
        error = "--upstream-timeout-ms wants a number from 100 to 120000";
        return std::nullopt;
      }
      options.upstreamTimeout = std::chrono::milliseconds(ms);
    }
  }
  // This is checked after the loop, so the two flags may come in any order; with --help the pair
  // is not required, so --cert alone with --help parses.
  if (!options.help && options.certFile.has_value() != options.keyFile.has_value()) {
    error = "--cert and --key go together";
    return std::nullopt;
  }
  return options;
}

// The text repeats defaults and limits kept elsewhere, such as Options' initializers, the burst of
// 4 N that main derives and the refusal cache's 50000 entries, so changing one of those values
// leaves this text stale unless it is changed too.
std::string UsageText() {
  return R"(Usage: tplpush-relay [--listen HOST:PORT] [--upstream URL] [--ca FILE]
                    [--cert FILE --key FILE] [--upstream-timeout-ms N]
                    [--handshake-rate N] [--refusal-memory-ms N]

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

When the platform refuses the credentials themselves (errcode 40001, 40013,
40125, 40164 or 40243), the relay answers the same AppId and AppSecret with
that refusal from memory for 60 s instead of asking again; any other
AppSecret of the AppId is asked for as usual. The refusal is kept under the
AppId and an HMAC-SHA256 of the AppSecret whose key is drawn at random when
the relay starts; at most 50000 refusals are kept, the oldest making room.
At most 30 different AppSecrets a minute per AppId, and 30 a minute per
client address, are taken to the platform (an AppSecret that obtains a
token does not count); beyond that the relay answers at once, without a
platform call, with HTTP 429 and {"errcode":-1,"errmsg":"too many
different AppSecrets tried, try again later"}. A cached token is still
served to its AppSecret.
When the platform cannot be reached, the errmsg says what failed in words
("token service unreachable: no connection", "token service timed out", ...);
the log line adds the transfer library's detail.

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
  --handshake-rate N       new TLS handshakes a second per client address
                           (default 32, after a burst of 4 N); a connection
                           beyond it is held unanswered until its deadline
  --help                   show this text

For tests:
  --refusal-memory-ms N    answer a refusal from memory for N ms instead of
                           60000 (1 to 60000)

A request head must arrive whole within 5 s, TLS handshake included; a
connection answers at most 5 requests, pipelined ones in order. A request
that is not right gets the status RFC 9110 and 9112 name: a head over 8192
bytes 431, a query string over 2048 bytes 414, content (or a Content-Length
over 1 MiB) 413, an unreadable Content-Length or Transfer-Encoding, an
HTTP/1.1 request without exactly one Host field or a broken request line
400, an HTTP major version other than 1 505 (HTTP/1.2 and up read as 1.1),
and a method other than GET or HEAD 501; after 400, 413, 431 and 505 the
connection closes. A connection waiting for a request holds no read buffer
until a byte of it comes, and then one that grows only as far as the head
needs.

Connections are limited to 256 per client address: at the limit the
address's connection idle longest before the first byte of a request makes
room, never one in a handshake or with a request under way; when there is
none, the new connection is closed. Every socket the relay holds (client
connections, connections closing after their answer, platform calls) counts
against one limit of 10000, fewer when the open-file limit is lower; at it
a closing connection makes room first, then the connection idle longest,
then the one that has sent part of a head for longest.

A request waiting on the platform whose client goes away (closes or
half-closes its connection) frees its connection at once; the platform call
runs on and its token is cached. At most 256 requests wait on the platform
per AppId, 2048 in all, and at most 256 platform calls run at once (fewer
when the open-file limit is low); beyond these the relay answers at once
with HTTP 503 and {"errcode":-1,"errmsg":"token service busy, try again
later"}.

Over HTTPS, a connection holds only the bytes of the client's first TLS
record until that record is complete. New handshakes are rationed per client
address (--handshake-rate): a connection over the rate is neither answered
nor signed for, but held unread until its head deadline, so that a client
replaying hellos waits instead of coming back at once. Handshakes start one
at a time, each after what established connections were ready to do, the
client addresses taking turns. At most 512 handshakes hold TLS state at
once, 64 per client address (and 64 more of an address may wait); at a
limit the oldest handshake (of that address, or of all) that has waited more
than a second on its client is closed, and when there is none the new one
waits its turn, holding only its first record, until its head deadline. TLS
buffers are released while a connection is idle, and freed memory is given
back to the system after a wave of closed connections.

Each request is logged to stderr as one line: time, client address, the AppId
when it is "wx" and 16 hex digits (else "-"), and the outcome; never a request
line, query, header or body. The log is written by a thread of its own and
never holds up an answer: while its reader does not keep up and 256 KiB of
lines wait, further lines are dropped, and once the reader has caught up a
line says "log: N lines dropped, the log reader did not keep up". SIGINT or
SIGTERM stops accepting, answers the requests in progress and exits; a
second signal exits at once.
)";
}

}  // namespace tplpush::relay
