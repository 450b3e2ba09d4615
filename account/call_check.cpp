#include "account/call_check.h"

#include "account/failure_text.h"
#include "app/window_ops.h"
#include "text/literal.h"

namespace tplpush::account {

std::optional<CallFailure> CheckCall(const Text& url, const CallOutcome& outcome, bool parsed,
                                     const json::JsonDocument& reply) {
  if (outcome.failure != http::RequestFailure::kNone) {
    // HttpFetch's numbered texts say which step failed; a bare status code
    // of HttpFetchObject ("0") says nothing.
    const bool numbered = !outcome.status.empty() && outcome.status != "0";
    return CallFailure{.text = DescribeNoReply(url, outcome.failure, numbered ? outcome.status : Text())};
  }
  if (!parsed) return CallFailure{.text = DescribeUnexpectedReply(url, outcome.status)};
  const long errcode = static_cast<long>(reply.GetNumber("errcode"));
  if (errcode == 0) return std::nullopt;
  const Text errmsg = reply.GetText("errmsg");
  return CallFailure{.errcode = errcode, .text = DescribePlatformError(errcode, errmsg), .errmsg = errmsg};
}

void NoteRefusedToken(Session& session, const CallFailure& failure, const Text& token) {
  if (IsTokenRefused(failure.errcode) && !token.empty()) session.refusedToken = token;
}

void ReportFailure(QWidget* clicked, Session& session, const CallFailure& failure, const Text& token) {
  NoteRefusedToken(session, failure, token);
  app::ShowBalloon(clicked, failure.text);
}

}  // namespace tplpush::account
