/*
 * Checks CollectResponse, which takes an optional response head and the body bytes and fills the
 * caller's outputs: status text, raw headers, cookies, redirect target and body. It returns the
 * body as text, converted from the character set the page names. The Collect helper points every
 * output at one Collected record, so each test can read all of them after a single call. The cases
 * cover error statuses, a missing head, Set-Cookie collection and merging, Location lines,
 * character-set decoding, zero bytes in the body, and how often the message pump is called.
 */
#include "http/collect_response.h"

#include <gtest/gtest.h>

#include <string>

#include "http/message_pump.h"

namespace tplpush::http {
namespace {

// The length comes from the string_view, so a view built with an explicit size keeps its embedded
// zero bytes.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One field for each output CollectResponse can fill, so that a test can check all of them.
struct Collected {
  Text result;
  Text cookies;
  Text responseCookies;
  Text responseHeaders;
  // The preset value shows whether CollectResponse wrote a location at all; an empty string could
  // not tell "written empty" from "left alone".
  Text location = "(unchanged)";
  Text status;
  Bytes body;
};

// `cookies` plays the part of the cookies sent with the request; `merge` decides whether the
// response's Set-Cookie values are folded into them.
Collected Collect(const Text& head, std::string_view body, Text cookies = "", bool merge = true) {
  Collected c;
  c.cookies = cookies;
  c.result = CollectResponse(head, B(body),
                             {.cookies = &c.cookies,
                              .responseCookies = &c.responseCookies,
                              .responseHeaders = &c.responseHeaders,
                              .redirectLocation = &c.location,
                              .statusMessage = &c.status,
                              .responseBody = &c.body,
                              .mergeCookies = merge});
  return c;
}

// A 404 is read like a 200: the status is the text after the version, the headers are the whole
// head verbatim, and the body and cookies are still collected.
TEST(CollectResponse, ErrorStatusIsHandledLikeSuccess) {
  Text head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nSet-Cookie: s=1\r\n\r\n";
  Collected c = Collect(head, "missing");
  EXPECT_EQ(c.status, "404 Not Found");
  EXPECT_EQ(c.responseHeaders, head);
  EXPECT_EQ(c.result, "missing");
  EXPECT_EQ(c.body, B("missing"));
  EXPECT_EQ(c.responseCookies, "s=1");
  EXPECT_EQ(c.location, "(unchanged)");
}

// Without a head, CollectResponse returns empty text and leaves every output it was given as it
// was, the body included.
TEST(CollectResponse, NoHeadLeavesEverythingAlone) {
  Text status = "713 earlier";
  Text cookies = "a=1";
  Bytes body = B("old");
  Text result = CollectResponse(std::nullopt, B("new"),
                                {.cookies = &cookies, .statusMessage = &status, .responseBody = &body});
  EXPECT_EQ(result, "");
  EXPECT_EQ(status, "713 earlier");
  EXPECT_EQ(cookies, "a=1");
  EXPECT_EQ(body, B("old"));
}

// With merge on and cookies sent, responseCookies equals the merged string; otherwise it holds
// only the response's own cookies. For example, sent "x=9; sid=1" plus incoming "sid=42; lang=zh"
// gives "sid=42; lang=zh; x=9". A repeated name among the sent cookies keeps its first value.
TEST(CollectResponse, CookiesAreCollectedAndMerged) {
  const Text setsTwo =
      "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; Path=/; Secure\r\nset-cookie: a=1\r\nSET-COOKIE: b=2\r\n"
      "Set-Cookie: lang=zh\r\n\r\n";
  const Text setsA2 = "HTTP/1.1 200 OK\r\nSet-Cookie: a=2\r\n\r\n";
  const Text setsNone = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  struct Case {
    const char* name;
    Text head;
    Text cookiesIn;
    bool merge;
    Text cookiesOut;
    Text responseCookies;
  } cases[] = {
      {"only exact Set-Cookie lines count", setsTwo, "", true, "", "sid=42; lang=zh"},
      {"merge replaces by name", setsA2, "a=1", true, "a=2", "a=2"},
      {"no merge keeps the sent cookies", setsA2, "a=1", false, "a=1", "a=2"},
      {"merge with nothing incoming", setsNone, "a=1; a=2", true, "a=1", "a=1"},
      {"empty cookies are not merged", setsA2, "", true, "", "a=2"},
      {"merge puts the new ones first", setsTwo, "x=9; sid=1", true, "sid=42; lang=zh; x=9",
       "sid=42; lang=zh; x=9"},
  };
  for (const Case& tc : cases) {
    Collected c = Collect(tc.head, "", tc.cookiesIn, tc.merge);
    EXPECT_EQ(c.cookies, tc.cookiesOut) << tc.name;
    EXPECT_EQ(c.responseCookies, tc.responseCookies) << tc.name;
  }
}

// Several Location lines leave the last one. A line with no space after the colon is not taken, so
// the one-line head below leaves the preset value in place.
TEST(CollectResponse, LastLocationLineWins) {
  Collected c =
      Collect("HTTP/1.1 302 Found\r\nlocation: /next\r\nLocation:/nospace\r\nLocation: /last\r\n\r\n", "");
  EXPECT_EQ(c.location, "/last");
  EXPECT_EQ(c.status, "302 Found");
  EXPECT_EQ(Collect("HTTP/1.1 302 Found\r\nLocation:/nospace\r\n\r\n", "").location, "(unchanged)");
}

// The charset is looked for only in the first 1024 bytes. In the last row the tag starts at byte
// 1020 and runs past 1024, so it is missed. Pages that name UTF-8, "GBK" in capitals, big5 and the
// other listed sets are converted. Lowercase "gbk", gb2312, unknown names and pages with no meta
// tag are passed through byte for byte.
TEST(CollectResponse, PageIsDecodedInTheCharacterSetItNames) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文 in the program's code page
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"json without meta stays as bytes", "{\"a\":\"\xE4\xB8\xAD\"}", "{\"a\":\"\xE4\xB8\xAD\"}"},
      {"utf-8", "<meta charset=\"utf-8\">\xE4\xB8\xAD\xE6\x96\x87", "<meta charset=\"utf-8\">" + gbk},
      {"UTF-8 any case", "<META CHARSET=UTF-8>\xE4\xB8\xAD\xE6\x96\x87", "<META CHARSET=UTF-8>" + gbk},
      {"gb2312 stays", "<meta content=\"text/html; charset=gb2312\">\xD6\xD0\xFF",
       "<meta content=\"text/html; charset=gb2312\">\xD6\xD0\xFF"},
      {"gbk stays", "<meta charset=gbk>\xD6\xD0\xFF", "<meta charset=gbk>\xD6\xD0\xFF"},
      {"GBK goes through the decoder", "<meta charset=GBK>\xD6\xD0\xFF",
       "<meta charset=GBK>\xD6\xD0\x84\x31\xA4\x37"},
      // 82359037 is U+9FB4, which the index now gives the two-byte code FE59.
      {"gb18030 reads the codes the C library's table lacks",
       "<meta charset=gb18030>\x82\x35\x90\x37\xA6\xD9", "<meta charset=gb18030>\xFE\x59\xA6\xD9"},
      {"big5", "<meta charset=big5>\xA4\xA4\xA4\xE5", "<meta charset=big5>" + gbk},
      {"shift_jis", "<meta charset=shift_jis>\x93\xFA\x96\x7B", "<meta charset=shift_jis>\xC8\xD5\xB1\xBE"},
      {"euc-kr", "<meta charset=euc-kr>\xC7\xD1\xB1\xB9",
       "<meta charset=euc-kr>\x83\x36\x84\x33\x82\x37\xF4\x30"},
      {"iso-8859-1", "<meta charset=iso-8859-1>\xE9", "<meta charset=iso-8859-1>\xA8\xA6"},
      {"windows-1252", "<meta charset=windows-1252>\x80", "<meta charset=windows-1252>\xA2\xE3"},
      {"koi8-r", "<meta charset=koi8-r>\xF0\xD2\xC9\xD7\xC5\xD4",
       "<meta charset=koi8-r>\xA7\xB1\xA7\xE2\xA7\xDA\xA7\xD3\xA7\xD6\xA7\xE4"},
      {"unknown name stays", "<meta charset=x-no-such-set>\xE4\xB8\xAD",
       "<meta charset=x-no-such-set>\xE4\xB8\xAD"},
      {"meta after 1024 bytes is not seen", std::string(1020, ' ') + "<meta charset=utf-8>\xE4\xB8\xAD",
       std::string(1020, ' ') + "<meta charset=utf-8>\xE4\xB8\xAD"},
  };
  for (const Case& tc : cases) {
    EXPECT_EQ(Collect("HTTP/1.1 200 OK\r\n\r\n", tc.body).result, tc.expected) << tc.name;
  }
}

// The returned text stops at the first zero byte, while the body output keeps all 7 bytes.
TEST(CollectResponse, ZeroByteEndsTheTextButNotTheBody) {
  Collected plain = Collect("HTTP/1.1 200 OK\r\n\r\n", std::string_view("abc\0def", 7));
  EXPECT_EQ(plain.result, "abc");
  EXPECT_EQ(plain.body.size(), 7u);

  // A zero byte before the meta tag hides it; one after it ends the decoded text.
  Collected hidden = Collect("HTTP/1.1 200 OK\r\n\r\n", std::string_view("a\0<meta charset=utf-8>", 22));
  // The text is cut at the zero byte before the meta tag is reached, so no charset is applied.
  EXPECT_EQ(hidden.result, "a");
  Collected decoded = Collect("HTTP/1.1 200 OK\r\n\r\n",
                              std::string_view("<meta charset=utf-8>\xE4\xB8\xAD\0\xE6\x96\x87", 27));
  // The charset is applied, but the text stops at the zero byte, so only the first converted
  // character remains.
  EXPECT_EQ(decoded.result, "<meta charset=utf-8>\xD6\xD0");
}

TEST(CollectResponse, LetsTheWindowRunAfterEachLineAndAtTheEnd) {
  int pumps = 0;
  SetMessagePump([&pumps] { ++pumps; });
  // Three lines (the last one empty), the character-set step, the end.
  Collect("HTTP/1.1 200 OK\r\nA: b\r\n\r\n", "x");
  // The pump is reset before the count is checked, so later tests never call a lambda that holds a
  // reference to this test's local.
  SetMessagePump(nullptr);
  EXPECT_EQ(pumps, 5);
}

}  // namespace
}  // namespace tplpush::http
