/*
 * Builds the request header text for the two request routines from the caller's text, default
 * lines and the cookie string, splits such text into name/value pairs, and keeps a checked set of
 * headers set by name. ComposeFetchHeaders adds defaults, optionally re-cases names, strips
 * keep-alive lines and adds a Cookie line, in that order. ComposeObjectHeaderText does the same
 * without the Connection and Cookie steps, and ObjectHeaderLines turns its result into pairs.
 */
#include "http/compose_headers.h"

#include <algorithm>
#include <string_view>

#include "http/cookies.h"
#include "text/text_ops.h"

namespace tplpush::http {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// A default header: `line` is added when `probe` is found nowhere in the text, and a `postOnly`
// line is added only for a POST.
struct DefaultLine {
  std::string_view probe;
  std::string_view line;
  bool postOnly;
};

// HttpFetch: each line ends in CR LF; the probes are searched ignoring case.
constexpr DefaultLine kFetchDefaults[] = {
    {"User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n",
     false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n", false},
    {"Accept-Encoding: ", "Accept-Encoding: identity\r\n", false},
    {"Accept-Language: ", "Accept-Language: zh-cn\r\n", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n", true},
    {"Cache-Control: ", "Cache-Control: no-cache\r\n", false},
};

// HTTP token characters: letters, digits and the listed symbols. Any other byte, such as a space,
// a colon or a byte of 0x80 and above, makes Set refuse the name.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

Text ComposeFetchHeaders(const Text& requestHeaders, Method method, const Text& cookies, bool defaultHeaders,
                         bool normalize) {
  Text headers = requestHeaders;
  // The separator starts the first default on a line of its own; a caller's text that already ends
  // in CR LF leaves an empty line.
  if (!headers.empty()) headers += kCrLf;
  if (defaultHeaders) {
    for (const DefaultLine& entry : kFetchDefaults) {
      if (entry.postOnly && method != Method::kPost) continue;
      // The probes carry their colon, so "Accept: " is not found in an "Accept-Language: " line
      // and both lines can be present.
      if (!text::ContainsText(headers, entry.probe, true)) headers += entry.line;
    }
  }
  // Runs after the defaults so they are re-cased too; it also drops empty lines and the final CR
  // LF.
  if (normalize) headers = NormalizeHeaderNames(headers);

  // A text that asks for keep-alive in its first Connection line loses the
  // "Connection: keep-alive" lines that end in CR LF.
  if (text::ContainsText(headers, "Connection")) {
    for (const Text& line : text::SplitText(headers, kCrLf)) {
      if (!line.starts_with("Connection")) continue;
      // The last "Connection: " in the line marks the value: for "Connection: keep-alive" it is at
      // position 1, and the substring from byte 12 is "keep-alive". "Connection:keep-alive" gives
      // an empty value and nothing is removed.
      std::size_t last = text::FindTextLast(line, "Connection: ", line.size());
      Text value = last == 0 ? Text() : line.substr(last - 1 + 12);
      if (value == "keep-alive") headers = text::ReplaceText(headers, "Connection: keep-alive\r\n", "");
      // Only the first line that begins with "Connection" in exactly this case is examined.
      break;
    }
  }

  // A Cookie line already in the header text wins and `cookies` is ignored; an empty cookie string
  // adds nothing.
  if (!text::ContainsText(headers, "Cookie:", true) && !cookies.empty()) {
    // A cookie string that already holds "Cookie:" is taken as a whole line and appended as it is.
    if (text::ContainsText(cookies, "Cookie:", true)) {
      headers += kCrLf;
      headers += cookies;
    } else {
      headers += "\r\nCookie: ";
      headers += cookies;
    }
    headers += kCrLf;
  }
  return headers;
}

Text ComposeObjectHeaderText(const Text& requestHeaders, Method method, const Text& url, bool defaultHeaders,
                             bool normalize) {
  Text headers = requestHeaders;
  if (defaultHeaders) {
    // These defaults are preceded by CR LF instead of ending in it, so a text with no lines of its
    // own begins with CR LF. A non-POST gets an empty Content-Type entry, which the loop skips.
    const std::pair<std::string_view, Text> defaults[] = {
        {"Accept:", "Accept: */*"},
        {"Referer:", "Referer: " + url},
        {"Accept-Language:", "Accept-Language: zh-cn"},
        {"User-Agent:", "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
        {"Content-Type:", method == Method::kPost ? "Content-Type: application/x-www-form-urlencoded" : ""},
    };
    for (const auto& [test, line] : defaults) {
      if (line.empty() || text::ContainsText(headers, test, true)) continue;
      headers += kCrLf;
      headers += line;
    }
  }
  if (normalize) headers = NormalizeHeaderNames(headers);
  return headers;
}

std::vector<std::pair<Text, Text>> ObjectHeaderLines(const Text& headerText) {
  std::vector<std::pair<Text, Text>> lines;
  // Text without CR LF yields exactly one pair, ("", "") when it has no colon, and is not checked
  // for keep-alive. The keep-alive test in the loop matches exact case only.
  if (!text::ContainsText(headerText, kCrLf)) {
    lines.emplace_back(HeaderName(headerText), HeaderValue(headerText));
    return lines;
  }
  for (const Text& line : text::SplitText(headerText, kCrLf)) {
    if (line.empty()) continue;
    Text name = HeaderName(line);
    Text value = HeaderValue(line);
    if (name == "Connection" && value == "keep-alive") continue;
    lines.emplace_back(std::move(name), std::move(value));
  }
  return lines;
}

bool RequestHeaderSet::Set(const Text& name, const Text& value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) return false;
  // The explicit length 3 puts the 0 byte in the view; built from the bare literal, the view would
  // stop before it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != Text::npos) return false;
  // A match in any letter case keeps the stored name's spelling and position and replaces only the
  // value; a new name goes to the end.
  for (auto& entry : entries_) {
    if (text::EqualsIgnoreCase(entry.first, name)) {
      entry.second = value;
      return true;
    }
  }
  entries_.emplace_back(name, value);
  return true;
}

}  // namespace tplpush::http
