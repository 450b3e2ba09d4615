/*
 * Cookie-string and header-text helpers as pure functions over Text, with 1-based search positions
 * where 0 means not found. MergeCookies splits both strings, lets incoming names win, drops
 * deleted items and removes exact repeats through RemoveDuplicateItems. CookiesFromHeaders
 * extracts items with TextBefore and TextBetween. NormalizeHeaderNames, HeaderName and HeaderValue
 * work line by line on the first colon, and SplitCharacters serves the character mode of
 * RemoveDuplicateItems.
 */
#include "http/cookies.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "text/literal.h"
#include "text/text_ops.h"

namespace tplpush::http {
namespace {

constexpr std::string_view kItemSeparator = "; ";
constexpr std::string_view kDeletedSuffix = "=deleted";
constexpr std::string_view kLineBreak = "\r\n";
// Callers write "#引号" for a double quote.
const Text& QuoteMarker() {
  static const Text marker = text::Literal("#引号");
  return marker;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Trimmed; a final ";" gets a space so that it separates like "; ".
Text PrepareCookieString(const Text& cookies) {
  // The space makes a final ";" count as a separator: "a=1;" becomes "a=1; ", so the ";" is not
  // kept in the value of a.
  Text trimmed = text::TrimText(cookies);
  if (EndsWith(trimmed, ";")) trimmed += ' ';
  return trimmed;
}

// Clamped, so a text shorter than `count` becomes empty instead of wrapping the size.
void DropLast(Text& text, std::size_t count) { text.resize(text.size() - std::min(count, text.size())); }

}  // namespace

Text MergeCookies(Text& current, const Text& incoming) {
  std::vector<Text> oldItems = text::SplitText(PrepareCookieString(current), kItemSeparator);
  std::vector<Text> items = text::SplitText(PrepareCookieString(incoming), kItemSeparator);
  // The names of the list as it grows: of several old items with one name
  // only the first survives, and none that an incoming item names.
  std::unordered_set<Text> names;
  // Incoming names are registered first, those of "=deleted" items included, so a deleted cookie
  // also removes the old item of that name. Example: current "a=1; b=2" and incoming "b=3;
  // c=deleted" give items b=3, c=deleted, a=1 and the result "b=3; a=1".
  for (const Text& item : items) names.insert(CookieName(item));
  for (Text& item : oldItems) {
    if (names.insert(CookieName(item)).second) items.push_back(std::move(item));
  }
  Text joined;
  for (const Text& item : items) {
    if (EndsWith(item, kDeletedSuffix)) continue;
    joined += item;
    joined += kItemSeparator;
  }
  // Removes the last "; "; when every item was skipped the string stays empty.
  DropLast(joined, kItemSeparator.size());
  // Incoming items that repeat each other exactly collapse here; items sharing a name with
  // different values both stay.
  current = RemoveDuplicateItems(joined, Text(kItemSeparator), true);
  return current;
}

Text CookiesFromHeaders(const Text& responseHeaders) {
  Text cookies;
  for (const Text& line : text::SplitText(responseHeaders, kLineBreak)) {
    // The name must be exactly "Set-Cookie" followed by ": ", in this letter case.
    if (TextBefore(line, ": ") != "Set-Cookie") continue;
    // With attributes the item is the text between the name's colon and the first ";", so
    // "Set-Cookie: sid=ab; Path=/" gives "sid=ab"; without them it is the rest of the line.
    Text item = text::ContainsText(line, ";")
                    ? text::TrimText(TextBetween(line, "Set-Cookie:", ";"))
                    : text::TrimText(text::ReplaceText(line, "Set-Cookie:", "", true));
    cookies += item;
    cookies += kItemSeparator;
  }
  // With no Set-Cookie line the result is an empty string.
  if (EndsWith(cookies, kItemSeparator)) DropLast(cookies, kItemSeparator.size());
  return cookies;
}

Text NormalizeHeaderNames(const Text& headers) {
  Text out;
  for (const Text& line : text::SplitText(headers, kLineBreak)) {
    std::size_t colon = text::FindText(line, ":");
    if (colon == 0) continue;
    // Upper-case the first letter of the name and of every part after a "-".
    Text normalized = line;
    bool partStart = true;
    std::size_t offset = 0;
    // `colon` is 1-based, so this visits exactly the bytes before the colon. Stepping by
    // CharLengthAt keeps the second byte of a double-byte character from being taken as a letter.
    // Example: "content-type: x" becomes "Content-Type: x".
    while (offset + 1 < colon) {
      char& c = normalized[offset];
      if (partStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      partStart = c == '-';
      offset += text::CharLengthAt(line, offset);
    }
    // Lines are joined with no trailing CR LF. Empty lines never get here because they have no
    // colon.
    if (!out.empty()) out += kLineBreak;
    out += normalized;
  }
  return out;
}

Text HeaderName(const Text& line) {
  std::size_t colon = text::FindText(line, ":");
  if (colon == 0) return Text();
  // `colon - 1` is the number of bytes before the colon: "Host : a" gives "Host" here, and
  // HeaderValue gives "a".
  return text::TrimText(std::string_view(line).substr(0, colon - 1));
}

Text HeaderValue(const Text& line) {
  std::size_t colon = text::FindText(line, ":");
  if (colon == 0) return Text();
  return text::TrimText(std::string_view(line).substr(colon));
}

Text TextBefore(const Text& text, const Text& delimiter, std::int32_t start, bool ignoreCase) {
  std::size_t found = 0;
  if (start >= 0) {
    found = text::FindText(text, delimiter, start == 0 ? 1 : static_cast<std::size_t>(start), ignoreCase);
  } else {
    // -n: the occurrence must leave at least n bytes from its first byte on.
    std::size_t atLeast = static_cast<std::size_t>(-static_cast<std::int64_t>(start));
    // `atLeast` is widened before negation so a start of INT32_MIN cannot overflow. Example: in
    // "a,b,c" with ",", start -1 searches back from position 5 and gives "a,b", and -3 searches
    // from 3 and gives "a". An n above size plus one gives "".
    if (atLeast <= text.size() + 1)
      found = text::FindTextLast(text, delimiter, text.size() + 1 - atLeast, ignoreCase);
  }
  if (found == 0) return Text();
  return text.substr(0, found - 1);
}

Text TextBetween(const Text& text, const Text& left, const Text& right, std::int32_t start, bool ignoreCase) {
  Text leftDelimiter = text::ReplaceText(left, QuoteMarker(), "\"");
  Text rightDelimiter = text::ReplaceText(right, QuoteMarker(), "\"");
  std::size_t from = start < 1 ? 1 : static_cast<std::size_t>(start);
  std::size_t leftAt = text::FindText(text, leftDelimiter, from, ignoreCase);
  if (leftAt == 0) return Text();
  // `inner` is the 1-based position just past `left`, and `right` is searched from there, so the
  // two cannot overlap. For "x=[ab]" with "[" and "]": leftAt 3, inner 4, rightAt 6, result "ab".
  std::size_t inner = leftAt + leftDelimiter.size();
  std::size_t rightAt = text::FindText(text, rightDelimiter, inner, ignoreCase);
  if (rightAt == 0) return Text();
  return text.substr(inner - 1, rightAt - inner);
}

Text CapitalizeFirst(const Text& text) {
  Text out = text;
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

Text CookieName(const Text& item) {
  std::size_t equals = text::FindText(item, "=");
  // Only the first "=" counts: "sid=a=b" is named "sid".
  if (equals == 0) return text::TrimText(item);
  return text::TrimText(std::string_view(item).substr(0, equals - 1));
}

bool HasCookieNamed(const std::vector<Text>& items, const Text& name) {
  return std::any_of(items.begin(), items.end(), [&](const Text& item) { return CookieName(item) == name; });
}

Text RemoveDuplicateItems(const Text& text, const Text& separator, bool splitMode) {
  if (text.empty()) return Text();
  std::vector<Text> items;
  if (splitMode) {
    items = text::SplitText(text, separator);
  } else {
    SplitCharacters(text, items);
  }
  // The views point into `items`, which lives until the return. Example: "a; b; a" with "; " gives
  // "a; b".
  std::unordered_set<std::string_view> kept;
  Text out;
  for (const Text& item : items) {
    if (!kept.insert(item).second) continue;
    out += item;
    out += separator;
  }
  DropLast(out, separator.size());
  return out;
}

std::int32_t SplitCharacters(const Text& text, std::vector<Text>& list) {
  list.clear();
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t len = text::Cp936PairLengthAt(text, offset);
    // CR LF stays one item even though its first byte is below 0x81.
    if (text.compare(offset, 2, "\r\n") == 0) len = 2;
    list.push_back(text.substr(offset, len));
    offset += len;
  }
  // The count is capped at INT32_MAX; `list` itself holds every character.
  return static_cast<std::int32_t>(std::min<std::size_t>(list.size(), INT32_MAX));
}

std::int32_t FindItem(const std::vector<Text>& items, const Text& text) {
  auto it = std::find(items.begin(), items.end(), text);
  // A match at or beyond INT32_MAX items is reported as -1, since the 1-based result would not
  // fit.
  if (it == items.end() || it - items.begin() >= INT32_MAX) return -1;
  return static_cast<std::int32_t>(it - items.begin()) + 1;
}

}  // namespace tplpush::http
