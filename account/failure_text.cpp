#include "account/failure_text.h"

#include <string>

#include "account/literal.h"

namespace tplpush::account {

Text DescribePlatformError(long errcode, const Text& errmsg) {
  return Literal("失败（") + std::to_string(errcode) + Literal("）：") + errmsg;
}

Text DescribeNoReply(const Text& url) {
  const size_t scheme = url.find("://");
  const size_t hostStart = scheme == Text::npos ? 0 : scheme + 3;
  const size_t hostEnd = url.find_first_of("/?#", hostStart);
  return Literal("无应答：") + url.substr(0, hostEnd);
}

bool IsTokenRefused(long errcode) { return errcode == 40001 || errcode == 40014 || errcode == 42001; }

}  // namespace tplpush::account
