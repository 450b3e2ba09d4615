#include "account/call_check.h"

#include <cctype>

#include "account/failure_text.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// HttpFetch's failure texts say which step failed ("711 发送请求失败!"). An
// HTTP status ("200 OK" of a head whose body never came, a bare code of
// HttpFetchObject, "0" when nothing came) says nothing about the failure and
// would contradict it.
bool SaysWhichStepFailed(const Text& status) {
  if (status.empty()) return false;
  const bool httpStatus = status.size() >= 3 && status[0] >= '0' && status[0] <= '5' &&
                          std::isdigit(static_cast<unsigned char>(status[1])) &&
                          std::isdigit(static_cast<unsigned char>(status[2])) &&
                          (status.size() == 3 || status[3] == ' ');
  return status != "0" && !httpStatus;
}

}  // namespace

std::optional<CallFailure> CheckCall(const Text& url, const CallOutcome& outcome, bool parsed,
                                     const json::JsonDocument& reply) {
  if (outcome.failure != http::RequestFailure::kNone) {
    const Text detail = SaysWhichStepFailed(outcome.status) ? outcome.status : Text();
    return CallFailure{.text = DescribeNoReply(url, outcome.failure, detail)};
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

}  // namespace tplpush::account
