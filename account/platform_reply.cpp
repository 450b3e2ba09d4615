/*
 * Picks the failure text of a list request from its raw body and parsed reply, checking for an
 * empty body, then the errcode, then the caller's usability flag.
 */
#include "account/platform_reply.h"

#include <cstdlib>

#include "account/failure_text.h"

namespace tplpush::account {

std::optional<Text> ReplyFailure(const Text& url, const Text& body, const JsonDocument& reply,
                                 bool usable, Session& session, const Text& token) {
  if (body.empty()) return DescribeNoReply(url);
  const Text errcodeText = reply.GetText("errcode");
  // A missing errcode counts as 0, not as a refusal.
  const long errcode = errcodeText.empty() ? 0 : std::strtol(errcodeText.c_str(), nullptr, 10);
  if (errcode != 0) {
    if (IsTokenRefused(errcode)) session.refusedToken = token;
    return DescribePlatformError(errcode, reply.GetText("errmsg"));
  }
  if (!usable) return DescribeNoReply(url);
  return std::nullopt;
}

}  // namespace tplpush::account
