#include "account/failure_text.h"

#include <string>
#include <string_view>

#include "text/literal.h"
#include "text/words_for.h"

namespace tplpush::account {
namespace {

// The word that follows `marker` in `errmsg`, up to a blank or a comma; ""
// when the marker is missing.
Text WordAfter(const Text& errmsg, std::string_view marker) {
  const std::size_t at = errmsg.find(marker);
  if (at == Text::npos) return {};
  const std::size_t start = at + marker.size();
  const std::size_t end = errmsg.find_first_of(" ,;\t", start);
  return errmsg.substr(start, end == Text::npos ? Text::npos : end - start);
}

// 40164: "invalid ip 203.0.113.9 ipv6 ::ffff:203.0.113.9, not in whitelist".
Text NotWhitelisted(const Text& errmsg) {
  const Text ip = WordAfter(errmsg, "invalid ip ");
  if (ip.empty()) return text::Literal("服务器IP不在IP白名单中");
  return text::Literal("服务器IP ") + ip + text::Literal(" 不在IP白名单中");
}

// 47003: "argument invalid! data.keyword1.value is empty": names the field
// by its key ("keyword1"), or by the word after "invalid!" when no data path
// is given.
Text FieldRejected(const Text& errmsg) {
  Text field = WordAfter(errmsg, "data.");
  if (const std::size_t dot = field.find('.'); dot != Text::npos) field.resize(dot);
  if (field.empty()) field = WordAfter(errmsg, "invalid! ");
  if (field.empty()) return text::Literal("模板字段不合规");
  return text::Literal("字段") + field + text::Literal("不合规");
}

// The errcode in ASCII parentheses: the send status label is narrow.
Text Coded(const Text& text, long errcode) { return text + "(" + std::to_string(errcode) + ")"; }

// The errcodes with words of their own: a short form for a list's cell, and
// the full form for the status label (null: worded from the errmsg).
struct KnownErrcode {
  long errcode;
  const char* shortText;
  const char* fullText;
};

constexpr KnownErrcode kKnownErrcodes[] = {
    {40001, "token无效", "token无效，请更新token"},
    {40014, "token不合法", "token不合法，请更新token"},
    {42001, "token已过期", "token已过期，请更新token"},
    {41001, "缺少token", "缺少token，请更新token"},
    {40013, "AppId错误", "AppId错误，请检查"},
    {40125, "AppSecret错误", "AppSecret错误，请检查"},
    {40164, "IP不在白名单", nullptr},
    {40003, "openid无效", "openid不属于本公众号"},
    {43004, "已取消关注", "该粉丝已取消关注"},
    {40037, "模板ID无效", "模板ID无效"},
    {47003, "字段不合规", nullptr},
    {45009, "额度已用完", "今日发送次数已用完"},
};

const KnownErrcode* FindErrcode(long errcode) {
  for (const KnownErrcode& known : kKnownErrcodes)
    if (known.errcode == errcode) return &known;
  return nullptr;
}

}  // namespace

Text DescribePlatformError(long errcode, const Text& errmsg) {
  if (errcode == 40164) return Coded(NotWhitelisted(errmsg), errcode);
  if (errcode == 47003) return Coded(FieldRejected(errmsg), errcode);
  if (const KnownErrcode* known = FindErrcode(errcode); known != nullptr && known->fullText != nullptr)
    return Coded(text::Literal(known->fullText), errcode);
  // The errcode first: a long errmsg is cut off at the label's end.
  return Coded(text::Literal("错误"), errcode) + text::Literal("：") + errmsg;
}

Text ShortPlatformError(long errcode) {
  const KnownErrcode* known = FindErrcode(errcode);
  return Coded(text::Literal(known != nullptr ? known->shortText : "错误"), errcode);
}

Text ShownAddress(const Text& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == Text::npos ? 0 : scheme + 3;
  const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
  Text shown = url.substr(0, hostEnd);
  // Credentials written into the address are not shown either.
  if (const std::size_t at = shown.rfind('@'); at != Text::npos && at >= hostStart)
    shown.erase(hostStart, at + 1 - hostStart);
  return shown;
}

Text DescribeNoReply(const Text& url, http::RequestFailure failure, const Text& detail) {
  using http::RequestFailure;
  static constexpr text::Worded<RequestFailure> kWhat[] = {
      {RequestFailure::kBadUrl, "服务器地址无效："},
      {RequestFailure::kUnreachable, "无法连接服务器："},
      {RequestFailure::kCertificate, "服务器证书未通过验证："},
      {RequestFailure::kTimedOut, "服务器超时未应答："},
      {RequestFailure::kSetup, "请求未能发出："}};
  Text text = text::Literal(text::WordsFor(kWhat, failure, "服务器无应答：")) + ShownAddress(url);
  if (!detail.empty()) text += text::Literal("（") + detail + text::Literal("）");
  return text;
}

Text DescribeUnexpectedReply(const Text& url, const Text& status) {
  return text::Literal("服务器应答异常：") + ShownAddress(url) + text::Literal("（") + status +
         text::Literal("）");
}

bool IsTokenRefused(long errcode) { return errcode == 40001 || errcode == 40014 || errcode == 42001; }

}  // namespace tplpush::account
