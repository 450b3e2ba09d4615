/*
 * Connects the sandbox HTTP server to Platform. The platform-shaped routes pass query parameters
 * and bodies to Platform methods and turn each returned Reply into a response, while the /sandbox/
 * routes read back records and set send controls. The four POST platform routes refuse oversized
 * bodies before Platform sees them. The exception and error handlers give a failed call a JSON
 * errcode/errmsg body when it has none. A response observer parses each raw request head and hands
 * it to Platform.Record, skipping /sandbox/ traffic so control calls never show up in
 * /sandbox/requests.
 */
#include "tools/sandbox/routes.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "text/words_for.h"

namespace tplpush::sandbox {
namespace {

constexpr const char* kJsonType = "application/json; encoding=utf-8";

void Answer(httplib::Response& res, const Reply& reply) {
  // The hold comes first, so a held reply also delays a reset or drop; status and body are still
  // set after either call.
  if (reply.holdFor.count() > 0) std::this_thread::sleep_for(reply.holdFor);
  if (reply.resetConnection) ResetCurrentConnection();
  if (reply.dropConnection) AbandonCurrentConnection();
  res.status = reply.status;
  res.set_content(reply.body, kJsonType);
}

void AnswerJson(httplib::Response& res, std::string body) {
  res.status = 200;
  res.set_content(std::move(body), kJsonType);
}

// "ok" when a control did its work, else 404 with `notFound`.
void AnswerDone(httplib::Response& res, bool done, const char* notFound) {
  res.status = done ? 200 : 404;
  // On failure the body is the caller's platform-style error, for example errcode 40003 for an
  // unknown openid.
  res.set_content(done ? R"({"errcode":0,"errmsg":"ok"})" : notFound, kJsonType);
}

// Chunked bodies are not held to the payload limit by the parser.
bool BodyTooLarge(const httplib::Request& req, httplib::Response& res) {
  // The body is left empty so that the error handler below fills in errmsg "request body too
  // large".
  if (req.body.size() <= kMaxBodyBytes) return false;
  res.status = 413;
  return true;
}

// Tells an absent parameter apart from an empty one, which get_param_value cannot, since it gives
// "" for both.
std::optional<std::string> Param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

// Only spaces and tabs are stripped: " \tabc \t" gives "abc", and an all-blank value gives "".
std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

constexpr text::Worded<int> kErrorTexts[] = {
    {400, "bad request"},
    {404, "not found"},
    {413, "request body too large"},
    {414, "request target too long"},
    {500, "system error"},
};

// Statuses missing from kErrorTexts, such as 405, fall back to "http error".
const char* ErrorText(int status) { return text::WordsFor(kErrorTexts, status, "http error"); }

}  // namespace

// The lines are split on CRLF. The first line gives the method and the target, which is split at
// the first '?'. The lines after it are headers up to the first blank line. For example, "GET
// /cgi-bin/user/get?access_token=T HTTP/1.1" gives method GET, path /cgi-bin/user/get and query
// access_token=T. A first line with no space becomes the method alone, with an empty path.
ReceivedRequest ParseRequestHead(const std::string& head) {
  ReceivedRequest request;
  request.head = head;
  std::size_t lineStart = 0;
  bool firstLine = true;
  while (lineStart < head.size()) {
    std::size_t lineEnd = head.find("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = head.size();
    const std::string line = head.substr(lineStart, lineEnd - lineStart);
    // With no trailing CRLF this steps past the end, which ends the loop.
    lineStart = lineEnd + 2;
    if (firstLine) {
      firstLine = false;
      const std::size_t space1 = line.find(' ');
      // When there is no first space, searching from line.size() yields npos, so the target runs
      // to the end of the line.
      const std::size_t space2 = line.find(' ', space1 == std::string::npos ? line.size() : space1 + 1);
      request.method = line.substr(0, space1);
      if (space1 == std::string::npos) continue;
      const std::string target =
          line.substr(space1 + 1, space2 == std::string::npos ? std::string::npos : space2 - space1 - 1);
      const std::size_t question = target.find('?');
      request.path = target.substr(0, question);
      if (question != std::string::npos) request.query = target.substr(question + 1);
      continue;
    }
    // The blank line closes the head; anything after it is ignored.
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      // A header line with no colon is kept as a name with an empty value.
      request.headers.emplace_back(line, "");
    } else {
      request.headers.emplace_back(line.substr(0, colon), TrimBlanks(line.substr(colon + 1)));
    }
  }
  return request;
}

void InstallRoutes(SandboxServer& server, Platform& platform) {
  // The path is a regex, so the dot is escaped. A missing APPID or APPSECRET arrives as an empty
  // string.
  server.Get(R"(/gettoken\.asp)", [&](const httplib::Request& req, httplib::Response& res) {
    Answer(res, platform.GetToken(req.get_param_value("APPID"), req.get_param_value("APPSECRET"),
                                  req.remote_addr));
  });
  server.Post("/cgi-bin/stable_token", [&](const httplib::Request& req, httplib::Response& res) {
    if (BodyTooLarge(req, res)) return;
    Answer(res, platform.StableToken(req.body, req.remote_addr));
  });
  server.Get("/cgi-bin/user/get", [&](const httplib::Request& req, httplib::Response& res) {
    // Param keeps a missing next_openid apart from an empty one, so FollowerList can tell the
    // first page from a later one.
    Answer(res, platform.FollowerList(req.get_param_value("access_token"), Param(req, "next_openid")));
  });
  server.Get("/cgi-bin/user/info", [&](const httplib::Request& req, httplib::Response& res) {
    Answer(res, platform.FollowerInfo(req.get_param_value("access_token"), req.get_param_value("openid")));
  });
  server.Get("/cgi-bin/template/get_all_private_template",
             [&](const httplib::Request& req, httplib::Response& res) {
               Answer(res, platform.TemplateList(req.get_param_value("access_token")));
             });
  server.Get("/cgi-bin/tags/get", [&](const httplib::Request& req, httplib::Response& res) {
    Answer(res, platform.TagList(req.get_param_value("access_token")));
  });
  server.Post("/cgi-bin/user/info/batchget", [&](const httplib::Request& req, httplib::Response& res) {
    if (BodyTooLarge(req, res)) return;
    Answer(res, platform.BatchFollowerInfo(req.get_param_value("access_token"), req.body));
  });
  server.Post("/cgi-bin/user/tag/get", [&](const httplib::Request& req, httplib::Response& res) {
    if (BodyTooLarge(req, res)) return;
    Answer(res, platform.TagFollowers(req.get_param_value("access_token"), req.body));
  });
  server.Post("/cgi-bin/message/template/send", [&](const httplib::Request& req, httplib::Response& res) {
    if (BodyTooLarge(req, res)) return;
    Answer(res, platform.SendTemplateMessage(req.get_param_value("access_token"), req.body));
  });

  server.Get("/sandbox/stats",
             [&](const httplib::Request&, httplib::Response& res) { AnswerJson(res, platform.Stats()); });
  server.Get("/sandbox/messages",
             [&](const httplib::Request&, httplib::Response& res) { AnswerJson(res, platform.Messages()); });
  server.Get("/sandbox/requests", [&](const httplib::Request& req, httplib::Response& res) {
    AnswerJson(res, platform.Requests(Param(req, "path")));
  });
  server.Post("/sandbox/reset", [&](const httplib::Request&, httplib::Response& res) {
    platform.Reset();
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });
  server.Post("/sandbox/expire_tokens", [&](const httplib::Request&, httplib::Response& res) {
    platform.ExpireTokens();
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });
  server.Post("/sandbox/invalidate_token", [&](const httplib::Request&, httplib::Response& res) {
    platform.InvalidateToken();
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });

  server.Post("/sandbox/unsubscribe", [&](const httplib::Request& req, httplib::Response& res) {
    AnswerDone(res, platform.Unsubscribe(req.get_param_value("openid")),
               R"({"errcode":40003,"errmsg":"invalid openid"})");
  });
  server.Post("/sandbox/delete_template", [&](const httplib::Request& req, httplib::Response& res) {
    AnswerDone(res, platform.DeleteTemplate(req.get_param_value("template_id")),
               R"({"errcode":40037,"errmsg":"invalid template_id"})");
  });

  // Send controls; a missing or malformed number counts as 0.
  const auto count = [](const httplib::Request& req, const char* name) -> uint64_t {
    const std::string text = req.get_param_value(name);
    uint64_t value = 0;
    for (char c : text) {
      // Any non-digit turns the whole value into 0, so "12a" gives 0 and so does an empty value.
      // The bound stops before value * 10 + 9 could overflow uint64_t.
      if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return 0;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
  };
  // count holds no state, so each control route captures it by value.
  server.Post("/sandbox/expire_token_after", [&, count](const httplib::Request& req, httplib::Response& res) {
    platform.ExpireTokenAfter(count(req, "sends"));
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });
  server.Post("/sandbox/quota", [&, count](const httplib::Request& req, httplib::Response& res) {
    platform.SetQuota(count(req, "remaining"));
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });
  server.Post("/sandbox/drop_reply", [&](const httplib::Request& req, httplib::Response& res) {
    platform.DropReplyTo(req.get_param_value("openid"));
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });
  server.Post("/sandbox/reset_connection", [&](const httplib::Request& req, httplib::Response& res) {
    platform.ResetConnectionFor(req.get_param_value("openid"));
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });
  server.Post("/sandbox/hold_reply", [&, count](const httplib::Request& req, httplib::Response& res) {
    platform.HoldReplyTo(req.get_param_value("openid"),
                         std::chrono::milliseconds(std::min<uint64_t>(count(req, "ms"), 600'000)));
    AnswerJson(res, R"({"errcode":0,"errmsg":"ok"})");
  });

  // Any exception from a handler answers 500 with errcode -1. The body is already set, so the
  // error handler leaves it alone.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(R"({"errcode":-1,"errmsg":"system error"})", kJsonType);
  });
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // Bodies that are already set, such as a platform Reply with a 4xx status or AnswerDone's
        // 404, pass through unchanged. Only empty ones get errcode -1 and the status's wording.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        nlohmann::ordered_json reply;
        reply["errcode"] = -1;
        reply["errmsg"] = ErrorText(res.status);
        res.set_content(reply.dump(), kJsonType);
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.SetResponseObserver(
      [&](const httplib::Request& req, const httplib::Response& res, const std::string& head) {
        ReceivedRequest request = ParseRequestHead(head);
        // rfind at position 0 is a prefix test, so every /sandbox/ control call is left out of the
        // record.
        if (request.path.rfind("/sandbox/", 0) == 0) return;
        // A head with an empty first line yields no method, so the method the server parsed is
        // used instead.
        if (request.method.empty()) request.method = req.method;
        request.body = req.body;
        // This is the status as the response finally stands, after any handler has set it.
        request.status = res.status;
        platform.Record(std::move(request));
      });
}

}  // namespace tplpush::sandbox
