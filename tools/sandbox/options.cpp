/*
 * Turns the arguments after the program name into Options and supplies the --help text.
 * ParseOptions walks the arguments once. Flags set a bool, the eight options that take a value
 * consume the next argument through the `value` lambda, and anything else is refused. A repeated
 * option overrides its earlier value. Checks between options run only after the walk, and --help
 * skips them. UsageText describes the command line and the HTTP calls, then appends the account
 * file format.
 */
#include "tools/sandbox/options.h"

#include <charconv>
#include <type_traits>

#include "tools/sandbox/account.h"
#include "tools/service/host_port.h"

namespace tplpush::sandbox {
namespace {

// Accepts only a text that is wholly a decimal number from 0 to max. "12x" fails because
// from_chars stops before the end, and an empty text fails as well. "70000" fails for a max of
// 60000. "-5" is refused by from_chars for unsigned types and by the sign check for signed ones.
template <class Number>
bool ParseNumber(const std::string& text, Number& value, Number max) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value > max) return false;
  if constexpr (std::is_signed_v<Number>) return value >= 0;
  return true;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the following argument by advancing i, so a value is never read again as an option. At
    // the end of the list it sets error and yields nullopt.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--tls") {
      options.tls = true;
    } else if (arg == "--any-field-values") {
      options.anyFieldValues = true;
    } else if (arg == "--listen" || arg == "--account" || arg == "--followers" || arg == "--cert" ||
               arg == "--key" || arg == "--ca-out" || arg == "--record" || arg == "--latency-ms") {
      // A missing value returns here, with error already set by the lambda.
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (arg == "--listen") {
        // SplitHostPort fills host and port in place. A text it refuses is quoted back in the
        // message.
        if (!tools::SplitHostPort(*v, options.host, options.port)) {
          error = "--listen wants HOST:PORT, not \"" + *v + "\"";
          return std::nullopt;
        }
      } else if (arg == "--account") {
        options.accountFile = *v;
      } else if (arg == "--followers") {
        std::size_t n = 0;
        // Zero is allowed and gives the demo account with no generated followers.
        if (!ParseNumber(*v, n, kMaxGeneratedFollowers)) {
          error = "--followers wants a number from 0 to " + std::to_string(kMaxGeneratedFollowers);
          return std::nullopt;
        }
        options.followers = n;
      } else if (arg == "--cert") {
        options.certFile = *v;
      } else if (arg == "--key") {
        options.keyFile = *v;
      } else if (arg == "--ca-out") {
        options.caOut = *v;
      } else if (arg == "--record") {
        options.recordFile = *v;
      } else {
        // The only name left here is --latency-ms, whose value is capped at 60000 ms.
        int ms = 0;
        if (!ParseNumber(*v, ms, 60000)) {
          error = "--latency-ms wants a number from 0 to 60000";
          return std::nullopt;
        }
        options.latency = std::chrono::milliseconds(ms);
      }
    } else {
      // A bare value or a misspelled option ends parsing at once.
      error = "unknown argument \"" + arg + "\"";
      return std::nullopt;
    }
  }
  // With --help no combination is checked, so help is shown even next to conflicting options.
  if (options.help) return options;
  // --followers 0 still sets the optional, so its presence, not its value, is what conflicts with
  // --account.
  if (options.accountFile && options.followers) {
    error = "--account and --followers exclude each other";
    return std::nullopt;
  }
  // Giving exactly one of the two is an error; both or neither pass.
  if (options.certFile.has_value() != options.keyFile.has_value()) {
    error = "--cert and --key go together";
    return std::nullopt;
  }
  // This runs after the pair check, so certFile here implies keyFile as well.
  if (options.tls && options.certFile) {
    error = "--tls and --cert/--key exclude each other";
    return std::nullopt;
  }
  // --ca-out writes the certificate a client should trust, and such a certificate exists only when
  // HTTPS is served.
  if (options.caOut && !options.tls && !options.certFile) {
    error = "--ca-out needs --tls or --cert/--key";
    return std::nullopt;
  }
  return options;
}

std::string UsageText() {
  std::string text = R"(Usage: tplpush-sandbox [--listen HOST:PORT] [--account FILE | --followers N]
                      [--tls | --cert FILE --key FILE] [--ca-out FILE]
                      [--record FILE] [--latency-ms N] [--any-field-values]

A local stand-in for the messaging platform's API and for the token relay,
for trying tplpush without an account and for tests. Everything it holds is
made up and lives in memory.

Options:
  --listen HOST:PORT  address to listen on (default 127.0.0.1:8766); port 0
                      picks a free port. On start the sandbox prints
                      "listening on http(s)://HOST:PORT" as its first line.
  --account FILE      play the account described in FILE (format below)
  --followers N       play the demo account with N generated followers
                      (default: the demo account with 36 followers). For the
                      demo account the AppId and AppSecret are printed at start.
  --tls               serve HTTPS with a throwaway CA and a certificate for
                      127.0.0.1, ::1 and localhost made at start
  --cert FILE --key FILE
                      serve HTTPS with this PEM certificate (chain) and key
  --ca-out FILE       write the PEM certificate a client should trust: the
                      throwaway CA with --tls, the --cert file's content else
  --record FILE       append one JSON line per accepted template message:
                      {"time","msgid","openid","template_id","body"}, where
                      body is the request body exactly as received
  --latency-ms N      simulate a network round trip of N ms: every response
                      waits N ms, and the first response on each new
                      connection waits another N ms (connection setup)
  --any-field-values  take any text as a template field's value, as the
                      platform did before it checked values by the field's
                      kind (by default a value must fit its kind: thing at
                      most 20 characters, time a date-time, ...; else 47003)
  --help              show this text

Platform calls (replies are UTF-8 JSON, errors as {"errcode","errmsg"} with
errmsg ending in " rid: <id>"):
  GET  /gettoken.asp?APPID=..&APPSECRET=..        token, as the relay answers
  POST /cgi-bin/stable_token                      {"grant_type":"client_credential",
                                                   "appid","secret","force_refresh"}
  GET  /cgi-bin/user/get?access_token=..[&next_openid=..]
  GET  /cgi-bin/user/info?access_token=..&openid=..&lang=zh_CN
  GET  /cgi-bin/template/get_all_private_template?access_token=..
  GET  /cgi-bin/tags/get?access_token=..         {"tags":[{"id","name","count"}]}
  POST /cgi-bin/user/info/batchget?access_token=..
                                    {"user_list":[{"openid","lang"}]}, 1 to 100
                                    openids (else 40032); an unknown one: 40003
  POST /cgi-bin/user/tag/get?access_token=..    {"tagid":2,"next_openid":""};
                                    pages of up to 10000; unknown tag: 45159
  POST /cgi-bin/message/template/send?access_token=..   (body at most 1 MiB)
Tokens stay valid for 7200 s; the token calls hand out the token in force,
and stable_token with "force_refresh":true issues a new one (earlier tokens
stay valid until they expire). Request bodies over 1 MiB are answered 413.

Sandbox calls (not recorded themselves):
  GET  /sandbox/stats                 call counters
  GET  /sandbox/messages              accepted message bodies, in order
                                      (the last 100000)
  GET  /sandbox/requests[?path=P]     last 10000 requests: method, path, query,
                                      headers [[name, value], ...] in arrival
                                      order, head (raw), body, status
  POST /sandbox/reset                 clear counters, messages and requests,
                                      and the send controls below
  POST /sandbox/expire_tokens         make every issued token invalid
  POST /sandbox/invalidate_token      make the token in force invalid (calls
                                      with it answer 40001); the next token
                                      call issues a new one
  POST /sandbox/unsubscribe?openid=X  follower X unsubscribes: sends to X answer 43004
  POST /sandbox/delete_template?template_id=T
                                      template T is deleted: the template list
                                      leaves it out, sends with it answer 40037
  POST /sandbox/expire_token_after?sends=K
                                      the token in force expires after K more
                                      accepted messages (then 42001)
  POST /sandbox/quota?remaining=N     after N more accepted messages, every
                                      send gets 45009
  POST /sandbox/drop_reply?openid=X   messages to X are accepted and recorded,
                                      then the connection closes unanswered
  POST /sandbox/reset_connection?openid=X
                                      messages to X are read but not acted upon,
                                      and the connection is reset (RST)
  POST /sandbox/hold_reply?openid=X&ms=N
                                      messages to X are accepted and recorded at
                                      once; their reply waits N ms (at most 600000)

SIGINT or SIGTERM stops the sandbox.

)";
  // The account file format comes from the loader's side and is appended last.
  text += AccountFileHelp();
  return text;
}

}  // namespace tplpush::sandbox
