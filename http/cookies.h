#pragma once
// Cookie strings and header texts shared by both request routines.
//
// A cookie string is the value of a Cookie request header: items "name=value"
// joined by "; " (semicolon and one space), without attributes. Only "; "
// separates items; a lone ";" inside belongs to an item. An item that ends in
// "=deleted" stands for a cookie the server removed.
//
// A header text is request header lines "Name: value" joined by CR LF; it may
// begin with CR LF and hold empty lines. A response header text is the header
// block of a response, lines joined by CR LF.
//
// All operations are pure text functions: trimming, splitting, searching and
// case rules are those of text/text_ops.h.
#include <cstdint>
#include <vector>

#include "text/types.h"

namespace tplpush::http {

// Folds the cookies of `incoming` into `current`: the incoming items first in
// their order, then the old items whose name the list does not hold yet;
// items ending in "=deleted" are dropped and exact repeats appear once. The
// result is stored into `current` and returned.
Text MergeCookies(Text& current, const Text& incoming);

// The cookie string of the cookies that a response sets: one item per
// "Set-Cookie: " line (name written exactly so), attributes dropped.
Text CookiesFromHeaders(const Text& responseHeaders);

// The header text with the first letter of every "-"-separated part of each
// name upper-cased, one line per header, lines without ":" (and empty ones)
// dropped, joined by CR LF with none at the end.
Text NormalizeHeaderNames(const Text& headers);

// The trimmed text before / after the first ":" of one header line; "" when
// the line has no ":".
Text HeaderName(const Text& line);
Text HeaderValue(const Text& line);

// The text from its beginning up to the occurrence of `delimiter` found from
// `start`; "" when there is none. A start of 0 counts as 1; a positive start
// searches forwards from that byte position; a negative start -n searches
// for the last occurrence that has at least n bytes of the text from its
// first byte to the end (-1: the whole text).
Text TextBefore(const Text& text, const Text& delimiter, std::int32_t start = 1, bool ignoreCase = false);

// The text between the first `left` found from `start` (below 1 counts as 1)
// and the next `right` after it; "" when either is missing. "#引号" in either
// delimiter stands for a double quote.
Text TextBetween(const Text& text, const Text& left, const Text& right, std::int32_t start = 1,
                 bool ignoreCase = false);

// The text with its first byte upper-cased when it is a-z.
Text CapitalizeFirst(const Text& text);

// The trimmed text of a cookie item before its first "="; the whole trimmed
// item when it has no "=".
Text CookieName(const Text& item);

// True when the CookieName of some item equals `name` exactly.
bool HasCookieNamed(const std::vector<Text>& items, const Text& name);

// The distinct items of `text` in the order of their first appearance, joined
// by `separator`. With `splitMode` the items are the segments between
// separators, otherwise the characters of SplitCharacters.
Text RemoveDuplicateItems(const Text& text, const Text& separator, bool splitMode);

// Replaces the contents of `list` with the characters of `text`: a byte of
// 0x81 or above with the byte after it, CR LF together, every other byte on
// its own. Returns the number of characters.
std::int32_t SplitCharacters(const Text& text, std::vector<Text>& list);

// 1-based position of the first item equal to `text`; -1 when there is none.
std::int32_t FindItem(const std::vector<Text>& items, const Text& text);

}  // namespace tplpush::http
