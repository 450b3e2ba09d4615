/*
 * Turns a raw HTTP response into page text and fills the caller's optional outputs. These are the
 * headers, status text, merged cookies, redirect target and raw body. The page text is the body up
 * to its first NUL byte. It is re-decoded when a meta charset in the first 1024 bytes names
 * something other than gbk or gb2312.
 */
#include "http/collect_response.h"

#include <algorithm>
#include <string_view>

#include "http/cookies.h"
#include "http/message_pump.h"
#include "http/page_charset.h"
#include "regex/regex_matcher.h"
#include "text/text_ops.h"

namespace tplpush::http {
namespace {

constexpr std::string_view kCookieSeparator = "; ";
constexpr std::size_t kCharsetWindow = 1024;

// The status line's text from its tenth byte up to its CR LF: "200 OK" of
// "HTTP/1.1 200 OK".
Text StatusText(const Text& head) {
  if (head.size() < 10) return Text();
  std::size_t end = text::FindText(head, "\r\n", 10);
  // A trace of the arithmetic: for "HTTP/1.1 200 OK\r\n", end must be 16 to give substr(9, 6) =
  // "200 OK", and 0 takes the rest of head.
  return end == 0 ? head.substr(9) : head.substr(9, end - 10);
}

}  // namespace

Text CollectResponse(const std::optional<Text>& head, const Bytes& body,
                     const CollectResponseOptions& options) {
  // Without a head, every output is left untouched and the result is empty.
  if (!head) return Text();
  Text cookies = options.cookies ? *options.cookies : Text();
  Text location = options.redirectLocation ? *options.redirectLocation : Text();

  if (options.responseHeaders) *options.responseHeaders = *head;
  if (options.statusMessage) *options.statusMessage = StatusText(*head);

  Text responseCookies;
  for (const Text& line : text::SplitText(*head, "\r\n")) {
    if (TextBefore(line, ": ") == "Set-Cookie") {
      responseCookies += CookiesFromHeaders(line);
      // A separator follows each Set-Cookie value; the trailing one is trimmed afterwards by its
      // two bytes.
      responseCookies += kCookieSeparator;
    }
    // Matched case-insensitively; a later Location line overwrites an earlier one.
    if (line.size() >= 10 && text::EqualsIgnoreCase(std::string_view(line).substr(0, 10), "Location: "))
      location = line.substr(10);
    PumpMessages();
  }
  if (responseCookies.ends_with(kCookieSeparator)) responseCookies.resize(responseCookies.size() - 2);
  // Merging happens unless the caller explicitly passes false, and only when cookies were
  // supplied.
  if (options.mergeCookies.value_or(true) && !cookies.empty()) {
    responseCookies = MergeCookies(cookies, responseCookies);
    if (options.cookies) *options.cookies = cookies;
  }
  if (options.responseCookies) *options.responseCookies = responseCookies;
  if (options.redirectLocation) *options.redirectLocation = location;
  if (options.responseBody) *options.responseBody = body;

  auto firstZero = std::find(body.begin(), body.end(), std::uint8_t{0});
  Text result(body.begin(), firstZero);

  regex::RegexMatcher matcher;
  // Only the first 1024 bytes of the text are searched for the meta charset.
  if (matcher.Execute(kMetaCharsetPattern, result.substr(0, kCharsetWindow))) {
    Text charset = matcher.GetSubMatch(1, 1);
    // For gbk, gb2312, an empty charset or a failed decode, the raw bytes are kept as the result.
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
      if (std::optional<Text> decoded = DecodePage(body, charset)) result = std::move(*decoded);
    }
    PumpMessages();
  }
  PumpMessages();
  return result;
}

}  // namespace tplpush::http
