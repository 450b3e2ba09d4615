/*
 * Runs the connection test as two GETs: first the relay is asked for a token with the AppId and
 * AppSecret, then the platform for the template list with that token, which may be empty. Get
 * parses each reply into a Reply. NoAnswer turns transport failures and non-JSON bodies into a
 * CheckStep. Refused turns errcodes into advice and records the address a 40164 names.
 * CheckConnection gathers both steps, that address and the template count into a ConnectionCheck.
 */
#include "account/connection_check.h"

#include <string>

#include "account/failure_text.h"
#include "http/http_fetch_object.h"
#include "json/json_document.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {

namespace {

using http::RequestFailure;
using text::Literal;

// One GET and what came of it.
struct Reply {
  RequestFailure failure = RequestFailure::kNone;
  int status = 0;
  bool parsed = false;  // the body is a JSON object
  long errcode = 0;
  Text errmsg;
  Text token;
  int templates = -1;  // the template list's length; -1 without one
};

Reply Get(const Text& url, const std::string& caFile) {
  Reply reply;
  const Bytes body =
      http::HttpFetchObject(url, {.status = &reply.status, .extraCaFile = caFile, .failure = &reply.failure});
  json::JsonDocument doc;
  reply.parsed =
      !body.empty() && doc.Parse(text::Utf8BytesToGbk(body)) && doc.TypeOf("") == json::kJsonObject;
  if (reply.parsed) {
    reply.errcode = static_cast<long>(doc.GetNumber("errcode"));
    reply.errmsg = doc.GetText("errmsg");
    reply.token = doc.GetText("access_token");
    // templates stays -1 unless template_list is an array, telling a missing list from an empty
    // one.
    if (doc.TypeOf("template_list") == json::kJsonArray) reply.templates = doc.GetCount("template_list");
  }
  doc.Clear();
  return reply;
}

// The address the platform saw, from a 40164 errmsg:
// "invalid ip 203.0.113.9 ipv6 ::ffff:203.0.113.9, not in whitelist".
Text SeenIp(const Text& errmsg) {
  const std::string_view marker = "invalid ip ";
  const std::size_t at = errmsg.find(marker);
  if (at == Text::npos) return {};
  const std::size_t start = at + marker.size();
  const std::size_t end = errmsg.find_first_of(" ,;\t", start);
  return errmsg.substr(start, end == Text::npos ? Text::npos : end - start);
}

// A request that got no usable answer; nullopt when it did.
std::optional<CheckStep> NoAnswer(const Text& who, const Text& url, const Reply& reply) {
  const Text at = ShownAddress(url);
  switch (reply.failure) {
    case RequestFailure::kNone:
      break;
    case RequestFailure::kBadUrl:
      return CheckStep{CheckOutcome::kBadAddress, who + Literal("：地址无效：") + at};
    case RequestFailure::kCertificate:
      return CheckStep{CheckOutcome::kCertificate,
                       who + Literal("：证书不受信任（") + at +
                           Literal("）。请在“额外CA证书”中选择签发它的CA，或检查地址中的主机名。")};
    case RequestFailure::kUnreachable:
    case RequestFailure::kTimedOut:
    case RequestFailure::kBroken:
    case RequestFailure::kSetup:
      return CheckStep{CheckOutcome::kUnreachable, who + Literal("：无法连接 ") + at + Literal("。")};
  }
  // A request that succeeded can still fail here when its body is not a JSON object; the HTTP
  // status code is passed on as text.
  if (!reply.parsed)
    return CheckStep{CheckOutcome::kOtherError,
                     who + Literal("：") + DescribeUnexpectedReply(url, std::to_string(reply.status))};
  return std::nullopt;
}

// A reply with a non-zero errcode, as one line.
CheckStep Refused(const Text& who, const Reply& reply, Text& seenIp) {
  switch (reply.errcode) {
    case 40013:
      return {CheckOutcome::kAppIdRefused,
              who + Literal("：可以连接，但平台不认这个AppId(40013)，请检查AppId。")};
    case 40125:
      return {CheckOutcome::kSecretRefused,
              who + Literal("：可以连接，但平台拒绝了AppSecret(40125)，请检查AppSecret。")};
    case 40164: {
      // seenIp is written as a side effect, so a 40164 in the platform step replaces one from the
      // relay step.
      seenIp = SeenIp(reply.errmsg);
      const Text ip = seenIp.empty() ? Literal("本机的IP") : Literal("IP ") + seenIp;
      return {CheckOutcome::kNotWhitelisted,
              who + Literal("：可以连接，但平台看到的") + ip +
                  Literal(" 不在公众号的IP白名单中(40164)，请在公众号后台把它加入IP白名单。")};
    }
    default:
      return {CheckOutcome::kOtherError,
              who + Literal("：") + DescribePlatformError(reply.errcode, reply.errmsg)};
  }
}

CheckStep RelayStep(const ConnectionCheckInput& input, Text& token, Text& seenIp) {
  const Text who = Literal("中转服务器");
  const Text url = TokenUrl(input.servers.relay, input.appId, input.appSecret);
  const Reply reply = Get(url, input.servers.caFile);
  if (auto failed = NoAnswer(who, url, reply)) {
    if (failed->outcome == CheckOutcome::kUnreachable)
      failed->text +=
          Literal("请确认 tplpush-relay 正在运行、地址无误（运行方法见 README 或 man tplpush-relay）。");
    return *failed;
  }
  // A token in the reply counts as success before errcode is looked at.
  if (!reply.token.empty()) {
    token = reply.token;
    return {CheckOutcome::kOk, who + Literal("：正常，已取得token（") + ShownAddress(url) + Literal("）。")};
  }
  if (reply.errcode != 0) return Refused(who, reply, seenIp);
  return {CheckOutcome::kOtherError,
          who + Literal("：") + DescribeUnexpectedReply(url, std::to_string(reply.status))};
}

CheckStep PlatformStep(const ConnectionCheckInput& input, const Text& token, Text& seenIp, int& templates) {
  const Text who = Literal("平台接口");
  // Without a token the call still shows whether the platform can be reached
  // and its certificate trusted: it answers with an errcode.
  const Text url = TemplateListUrl(input.servers.api, token);
  const Reply reply = Get(url, input.servers.caFile);
  // Connection failures are checked first, so with no token the step still reports kUnreachable or
  // kCertificate for an unreachable platform.
  if (auto failed = NoAnswer(who, url, reply)) return *failed;
  if (token.empty())
    return {CheckOutcome::kNoToken, who + Literal("：可以连接（") + ShownAddress(url) +
                                        Literal("），但没有token，未能读取模板列表。")};
  // An errcode of 0 without a template_list array falls through to kOtherError.
  if (reply.errcode == 0 && reply.templates >= 0) {
    templates = reply.templates;
    return {CheckOutcome::kOk, who + Literal("：正常，模板列表有 ") + std::to_string(templates) +
                                   Literal(" 个模板（") + ShownAddress(url) + Literal("）。")};
  }
  if (reply.errcode != 0) return Refused(who, reply, seenIp);
  return {CheckOutcome::kOtherError,
          who + Literal("：") + DescribeUnexpectedReply(url, std::to_string(reply.status))};
}

}  // namespace

ConnectionCheck CheckConnection(const ConnectionCheckInput& input) {
  ConnectionCheck check;
  Text token;
  // The relay step runs first because it fills token for the platform step; the token is used
  // nowhere else.
  check.relay = RelayStep(input, token, check.seenIp);
  check.platform = PlatformStep(input, token, check.seenIp, check.templates);
  return check;
}

Text ConnectionCheckText(const ConnectionCheck& check) {
  return check.relay.text + "\n" + check.platform.text;
}

}  // namespace tplpush::account
