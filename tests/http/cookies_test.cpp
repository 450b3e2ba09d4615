/*
 * Checks the text helpers behind cookie and header handling. The strings are in a double-byte code
 * page, where a lead byte and the byte after it form one character, so searches must not match a
 * trail byte. MergeCookies and CookiesFromHeaders are tested alone and then chained, as a
 * response's Set-Cookie lines would be folded into a stored cookie string. The header-name
 * helpers, the 1-based TextBefore and TextBetween cuts, the cookie item helpers and the character
 * splitter each get a table of cases run in a loop, with the input printed on failure.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tplpush::http {
namespace {

// Used inside a TextBetween delimiter, this marker matches a literal double quote, as the first
// two TextBetween rows show.
const std::string kQuoteMarker = "#\xD2\xFD\xBA\xC5";  // "#引号"
const std::string kWide = "\xA1\xA1";                  // full-width space
const std::string kZhong = "\xD6\xD0";                 // 中

// Incoming items come first, then the current items whose names are not among them. A value of
// "deleted" removes the name, and a repeated name keeps its first item. Names are trimmed of ASCII
// and full-width spaces and compared by exact case. Items split on "; ", so "a=1;b=2" stays one
// item.
TEST(Cookies, MergeCookiesCases) {
  struct Case {
    std::string current;
    std::string incoming;
    std::string merged;
  };
  const Case cases[] = {
      {"", "", ""},
      {"a=1; b=2", "", "a=1; b=2"},
      {"", "a=1", "a=1"},
      {"a=1; b=2", "b=3", "b=3; a=1"},
      {"a=1; b=2;", "c=3;", "c=3; a=1; b=2"},
      {"a=1; b=2", "a=deleted", "b=2"},
      {"a=1; a=2", "", "a=1"},
      {"", "x=1; x=1; x=2", "x=1; x=2"},
      {"A=1", "a=2", "a=2; A=1"},
      {"a=1;b=2", "", "a=1;b=2"},
      {"a=1; lite", "lite", "lite; a=1"},
      {"  a=1 ", kWide + "b=2" + kWide, "b=2; a=1"},
      {"a=1", "a=deleted; b=deleted", ""},
      {" a =1; b=2", "a=3", "a=3; b=2"},  // names are trimmed before comparing
      {"a=1; b=2; c=3", "b=deleted; d=4", "d=4; a=1; c=3"},
  };
  for (const auto& c : cases) {
    std::string current = c.current;
    // The merged string is both returned and written back into `current`, so each row checks both.
    EXPECT_EQ(MergeCookies(current, c.incoming), c.merged)
        << "[" << c.current << "] + [" << c.incoming << "]";
    EXPECT_EQ(current, c.merged) << "stored into the current string";
  }
}

// Only lines starting with "Set-Cookie:" in that exact case and followed by a space count. Each
// value is cut at its first ";" and trimmed. The results keep their order and are joined with ";
// ". A "deleted" value is kept, so that a later merge can drop that cookie.
TEST(Cookies, CookiesFromHeadersCases) {
  struct Case {
    const char* name;
    std::string headers;
    std::string cookies;
  };
  const Case cases[] = {
      {"attributes dropped, order kept",
       "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; Path=/; Secure\r\nContent-Type: text/html\r\n"
       "Set-Cookie: lang=zh\r\n\r\n",
       "sid=42; lang=zh"},
      {"no Set-Cookie line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"name in another case ignored", "HTTP/1.1 200 OK\r\nset-cookie: a=1\r\nSET-COOKIE: b=2\r\n", ""},
      {"no space after the colon", "Set-Cookie:a=1\r\n", ""},
      {"value trimmed", "Set-Cookie:   x=1  \r\n", "x=1"},
      {"deletion kept for the merge", "Set-Cookie: a=deleted; Max-Age=0\r\n", "a=deleted"},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CookiesFromHeaders(c.headers), c.cookies) << c.name;
}

// The incoming sid=2 replaces sid=1, and theme=deleted removes theme; the HttpOnly and Max-Age
// attributes never reach the cookie string.
TEST(Cookies, ResponseCookiesFoldIntoTheCookieString) {
  std::string cookies = "sid=1; theme=dark";
  MergeCookies(cookies, CookiesFromHeaders("HTTP/1.1 200 OK\r\nSet-Cookie: sid=2; HttpOnly\r\n"
                                           "Set-Cookie: theme=deleted; Max-Age=0\r\n"));
  EXPECT_EQ(cookies, "sid=2");
}

// The first letter of each hyphen-separated part of the name is capitalized, and the rest of the
// line is left alone. Lines without a colon and blank lines are dropped. Lines are joined by CRLF
// with none at the end; a part that starts with a digit is not changed.
TEST(Headers, NormalizeHeaderNamesCases) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\r\naccept: */*\r\ncontent-type: text/plain\r\njunk", "Accept: */*\r\nContent-Type: text/plain"},
      {"user-agent: x", "User-Agent: x"},
      {"x-requested-WITH: XMLHttpRequest", "X-Requested-WITH: XMLHttpRequest"},
      {"referer:  a-b: c\r\n\r\n", "Referer:  a-b: c"},  // only the name changes
      {"accept : v", "Accept : v"},
      {"-a--b: 1", "-A--B: 1"},
      {"x-: 1", "X-: 1"},  // a trailing "-" stays part of the name
      {"1a: v", "1a: v"},
      {"junk\r\n\r\nmore junk", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeHeaderNames(c.in), c.out) << c.in;
}

// The line is split at the first colon, so "12:30" stays whole. ASCII and full-width spaces are
// trimmed, but tabs are not. A line with no colon gives an empty name and an empty value.
TEST(Headers, HeaderNameAndValueCases) {
  struct Case {
    std::string line;
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {" X-Time : 12:30 ", "X-Time", "12:30"},
      {"Host:example.com", "Host", "example.com"},
      {"no colon", "", ""},
      {":v", "", "v"},
      {"k:", "k", ""},
      {kWide + "Host:" + kWide + "x" + kWide, "Host", "x"},
      {"\tk:\tv", "\tk", "\tv"},  // tabs are not trimmed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeaderName(c.line), c.name) << c.line;
    EXPECT_EQ(HeaderValue(c.line), c.value) << c.line;
  }
}

// Positions are 1-based. A positive start searches forward from that position, and 0 acts like 1.
// A negative start counts back from the end and searches backward. In "k: x: y" (7 bytes), ": "
// sits at positions 2 and 5. Start -3 maps to position 5 and finds it, giving "k: x"; start -4
// maps to position 4 and finds position 2, giving "k". When nothing is found the result is empty,
// not the whole text.
TEST(TextCuts, TextBeforeCases) {
  struct Case {
    std::string text;
    std::string delimiter;
    std::int32_t start;
    bool ignoreCase;
    std::string out;
  };
  const Case cases[] = {
      {"k: x: y", ": ", 1, false, "k"},
      {"k: x: y", ": ", -1, false, "k: x"},
      {"k: x: y", ": ", 0, false, "k"},
      {"k: x: y", ": ", 3, false, "k: x"},
      {"k: x: y", ": ", 6, false, ""},
      {"k: x: y", ": ", -3, false, "k: x"},  // ": " at 5 leaves 3 bytes from its start
      {"k: x: y", ": ", -4, false, "k"},
      {"k: x: y", ": ", -7, false, ""},
      {"k: x: y", ": ", -100, false, ""},
      {"aXb", "x", 1, false, ""},
      {"aXb", "x", 1, true, "a"},
      {"abc", "z", 1, false, ""},
      {"\xD6\x41"
       "BA",
       "A", 1, false,
       "\xD6\x41"
       "B"},  // the 'A' inside the character is skipped
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextBefore(c.text, c.delimiter, c.start, c.ignoreCase), c.out) << c.text << " @" << c.start;
}

// The result is the text between the first left delimiter at or after start and the next right
// delimiter. It is empty if either delimiter is missing or they touch. In "[1][2]", start 2 skips
// the first "[" and gives "2"; start 0 and start -5 both give "1".
TEST(TextCuts, TextBetweenCases) {
  struct Case {
    std::string text;
    std::string left;
    std::string right;
    std::int32_t start;
    bool ignoreCase;
    std::string out;
  };
  const Case cases[] = {
      {"a \"b\" c", kQuoteMarker, kQuoteMarker, 1, false, "b"},
      {"v=\"1\"", "=" + kQuoteMarker, kQuoteMarker, 1, false, "1"},
      {"<a>x</a>", "<a>", "</a>", 1, false, "x"},
      {"ab", "a", "b", 1, false, ""},
      {"ab", "x", "b", 1, false, ""},
      {"ab", "a", "x", 1, false, ""},
      {"[1][2]", "[", "]", 2, false, "2"},
      {"[1][2]", "[", "]", 0, false, "1"},
      {"[1][2]", "[", "]", -5, false, "1"},
      {"<A>x</a>", "<a>", "</A>", 1, false, ""},
      {"<A>x</a>", "<a>", "</A>", 1, true, "x"},
      {"Set-Cookie: sid=42; Path=/", "Set-Cookie:", ";", 1, false, " sid=42"},
      {"(" + kZhong + ")", "(", ")", 1, false, kZhong},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.out) << c.text;
}

// TextBefore skips the uppercase X and stops at the lowercase x at position 4; TextBetween
// likewise takes "c" between the two lowercase x's.
TEST(TextCuts, DefaultsAreStartOneAndExactCase) {
  EXPECT_EQ(TextBefore("aXbxc", "x"), "aXb");
  EXPECT_EQ(TextBetween("aXbxcx", "x", "x"), "c");
}

// The name is the text before the first "=", trimmed. An item with no "=" is a name on its own.
TEST(CookieItems, CookieNameCases) {
  EXPECT_EQ(CookieName("a=1"), "a");
  EXPECT_EQ(CookieName(" a =1"), "a");
  EXPECT_EQ(CookieName("a=b=c"), "a");
  EXPECT_EQ(CookieName("lite"), "lite");
  EXPECT_EQ(CookieName(" lite "), "lite");
  EXPECT_EQ(CookieName("=x"), "");
  EXPECT_EQ(CookieName(""), "");
}

// HasCookieNamed compares trimmed names by exact case. FindItem returns the 1-based index of the
// first item equal to the whole string, or -1; items are not trimmed there, so "b=2" does not
// match " b =2".
TEST(CookieItems, HasCookieNamedAndFindItem) {
  const std::vector<std::string> items = {"a=1", " b =2", "lite", "a=1"};
  EXPECT_TRUE(HasCookieNamed(items, "b"));
  EXPECT_TRUE(HasCookieNamed(items, "lite"));
  EXPECT_FALSE(HasCookieNamed(items, "A"));
  EXPECT_FALSE(HasCookieNamed({}, ""));
  EXPECT_EQ(FindItem(items, "a=1"), 1);
  EXPECT_EQ(FindItem(items, "lite"), 3);
  EXPECT_EQ(FindItem(items, "b=2"), -1);
  EXPECT_EQ(FindItem({}, "a"), -1);
}

// Only an ASCII lowercase first byte is changed; digits, high bytes and the rest of the text are
// left as they are.
TEST(CookieItems, CapitalizeFirstCases) {
  EXPECT_EQ(CapitalizeFirst("abc"), "Abc");
  EXPECT_EQ(CapitalizeFirst("aBC"), "ABC");
  EXPECT_EQ(CapitalizeFirst("Abc"), "Abc");
  EXPECT_EQ(CapitalizeFirst("1a"), "1a");
  EXPECT_EQ(CapitalizeFirst(""), "");
  EXPECT_EQ(CapitalizeFirst("\xE1\x61"), "\xE1\x61");
}

// In split mode the text is cut on the separator and the first copy of each item is kept. A
// trailing empty item is dropped, but a leading one stays ("; a; " gives "; a"). In character mode
// each distinct character is kept once, a double-byte pair and a CRLF each counting as one, and
// the results are joined with the separator.
TEST(CookieItems, RemoveDuplicateItemsCases) {
  struct Case {
    std::string text;
    std::string separator;
    bool splitMode;
    std::string out;
  };
  const Case cases[] = {
      {"a; b; a", "; ", true, "a; b"},
      {"x=1; x=1; x=2", "; ", true, "x=1; x=2"},
      {"a; ", "; ", true, "a"},
      {"; a; ", "; ", true, "; a"},
      {"", "; ", true, ""},
      {"abca", ",", false, "a,b,c"},
      {kZhong + "\r\n" + kZhong + "\r\nx", "|", false, kZhong + "|\r\n|x"},
      {"aA", "", false, "aA"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemoveDuplicateItems(c.text, c.separator, c.splitMode), c.out) << c.text;
}

// The list is cleared before filling, so "left over" never survives, and the count of characters
// is returned. A byte from 0x81 up takes the next byte with it, but a lone last byte stands alone.
// CRLF is one entry, while a lone CR or LF is its own entry.
TEST(CookieItems, SplitCharactersCases) {
  struct Case {
    std::string text;
    std::vector<std::string> chars;
  };
  const Case cases[] = {
      {"a" + kZhong + "\r\nb", {"a", kZhong, "\r\n", "b"}},
      {"\x80\x41", {"\x80", "A"}},  // 0x80 stands alone here
      {"\x81\x41", {"\x81\x41"}},
      {"\r\r\n\n", {"\r", "\r\n", "\n"}},
      {"x\xD6", {"x", "\xD6"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list = {"left over"};
    EXPECT_EQ(SplitCharacters(c.text, list), static_cast<std::int32_t>(c.chars.size())) << c.text;
    EXPECT_EQ(list, c.chars) << c.text;
  }
}

}  // namespace
}  // namespace tplpush::http
