#include "http/http_fetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/fetch_failure.h"
#include "http/message_pump.h"
#include "tests/http/body_checks.h"
#include "tests/http/raw_server.h"

namespace tplpush::http {
namespace {

const std::string kUa5 = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kEncoding = "Accept-Encoding: identity";
const std::string kCache = "Cache-Control: no-cache";

Text FailureText(FetchFailure failure) { return to_string(failure); }

TEST(HttpFetch, SendsExactlyTheComposedHeaderLines) {
  RawServer server([](const RawRequest&) { return Ok(); });
  struct Case {
    const char* name;
    HttpFetchOptions options;
    std::string requestLine;
    std::vector<std::string> lines;
  } cases[] = {
      {"GET with the defaults",
       {},
       "GET /p HTTP/1.1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"POST adds the form type",
       {.method = Method::kPost},
       "POST /p HTTP/1.1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, test::kFormLine, kCache}},
      {"PUT has no type",
       {.method = Method::kPut},
       "PUT /p HTTP/1.1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"method 8 is GET",
       {.method = static_cast<Method>(8)},
       "GET /p HTTP/1.1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"method -1 is GET",
       {.method = static_cast<Method>(-1)},
       "GET /p HTTP/1.1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"DELETE",
       {.method = Method::kDelete},
       "DELETE /p HTTP/1.1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"a probe needs its space",
       {.requestHeaders = "user-agent:x"},
       "GET /p HTTP/1.1",
       {"User-Agent:x", kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"Content-Type: without space counts",
       {.method = Method::kPost, .requestHeaders = "content-type:application/json"},
       "POST /p HTTP/1.1",
       {"Content-Type:application/json", kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"caller's Accept replaces the default",
       {.requestHeaders = "accept: a/b"},
       "GET /p HTTP/1.1",
       {"Accept: a/b", kUa5, kEncoding, test::kLanguageLine, kCache}},
      {"keep-alive line is dropped",
       {.requestHeaders = "Connection: keep-alive\r\nX-A: 1"},
       "GET /p HTTP/1.1",
       {"X-A: 1", kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"Keep-Alive in other case stays",
       {.requestHeaders = "Connection: Keep-Alive\r\nX-A: 1"},
       "GET /p HTTP/1.1",
       {"Connection: Keep-Alive", "X-A: 1", kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"lower-case name is re-cased and dropped",
       {.requestHeaders = "connection: keep-alive\r\nX-A: 1"},
       "GET /p HTTP/1.1",
       {"X-A: 1", kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"lower-case name stays without normalizing",
       {.requestHeaders = "connection: keep-alive\r\nX-A: 1", .normalizeHeaderNames = false},
       "GET /p HTTP/1.1",
       {"connection: keep-alive", "X-A: 1", kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
      {"keep-alive as the last line stays",
       {.requestHeaders = "X-A: 1\r\nConnection: keep-alive", .defaultHeaders = false},
       "GET /p HTTP/1.1",
       {"X-A: 1", "Connection: keep-alive"}},
      {"names re-cased per part",
       {.requestHeaders = "x-requested-WITH: y", .defaultHeaders = false},
       "GET /p HTTP/1.1",
       {"X-Requested-WITH: y"}},
      {"an empty value goes out",
       {.requestHeaders = "X-Empty:\r\nX-B: 2", .defaultHeaders = false},
       "GET /p HTTP/1.1",
       {"X-Empty:", "X-B: 2"}},
      {"nothing at all", {.defaultHeaders = false}, "GET /p HTTP/1.1", {}},
  };
  for (Case& tc : cases) {
    Text status;
    tc.options.statusMessage = &status;
    EXPECT_EQ(HttpFetch(server.Url("/p"), tc.options), "ok") << tc.name;
    EXPECT_EQ(status, "200 OK") << tc.name;
    RawRequest request = server.LastRequest();
    EXPECT_EQ(request.RequestLine(), tc.requestLine) << tc.name;
    EXPECT_EQ(request.ComposedLines(), tc.lines) << tc.name;
  }
}

TEST(HttpFetch, CookieLineFollowsTheCookiesArgument) {
  RawServer server([](const RawRequest&) { return Ok(); });
  struct Case {
    const char* name;
    Text headers;
    Text cookies;
    std::vector<std::string> lines;
  } cases[] = {
      {"plain cookie string",
       "",
       "a=1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, kCache, "Cookie: a=1"}},
      {"cookie string with its name",
       "",
       "Cookie: a=1",
       {kUa5, kAccept, kEncoding, test::kLanguageLine, kCache, "Cookie: a=1"}},
      {"header text's own Cookie line wins",
       "Cookie: x=1",
       "a=1",
       {"Cookie: x=1", kUa5, kAccept, kEncoding, test::kLanguageLine, kCache}},
  };
  for (Case& tc : cases) {
    Text cookies = tc.cookies;
    HttpFetch(server.Url("/"), {.cookies = &cookies, .requestHeaders = tc.headers});
    EXPECT_EQ(server.LastRequest().ComposedLines(), tc.lines) << tc.name;
  }
}

TEST(HttpFetch, BodyIsSentAsItsBytes) {
  RawServer server([](const RawRequest&) { return Ok(); });
  const Text gbkText = "a=\xD6\xD0";  // sent as the program text's bytes, not re-encoded

  HttpFetch(server.Url("/"), {.method = Method::kPost, .bodyText = gbkText});
  EXPECT_EQ(server.LastRequest().body, gbkText);
  EXPECT_EQ(server.LastRequest().Header("Content-Length"), "4");

  test::ExpectBodiesGoOutAsGiven<HttpFetchOptions>(
      [](const std::string& url, const HttpFetchOptions& options) { HttpFetch(url, options); }, Method::kPut);

  // A GET may carry a body too.
  HttpFetch(server.Url("/"), {.bodyText = "q"});
  EXPECT_EQ(server.LastRequest().RequestLine(), "GET / HTTP/1.1");
  EXPECT_EQ(server.LastRequest().body, "q");
}

TEST(HttpFetch, HeadAsksForTheHeadOnly) {
  RawServer server(
      [](const RawRequest&) { return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}; });
  Text status;
  EXPECT_EQ(HttpFetch(server.Url("/h"), {.method = Method::kHead, .timeout = 5, .statusMessage = &status}),
            "");
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(server.LastRequest().RequestLine(), "HEAD /h HTTP/1.1");
}

TEST(HttpFetch, UrlsThatAreNotHttpFailWith701) {
  for (const char* url : {"127.0.0.1/path", "ftp://127.0.0.1/x", "http://", "file:///etc/hostname", ""}) {
    Text status;
    EXPECT_EQ(HttpFetch(url, {.statusMessage = &status}), "") << url;
    EXPECT_EQ(status, FailureText(FetchFailure::kBadUrl)) << url;
    EXPECT_TRUE(status.starts_with("701 ")) << url;
  }
}

TEST(HttpFetch, HeaderLinesTheStackCannotSendFailWith710) {
  RawServer server([](const RawRequest&) { return Ok(); });
  for (const char* headers : {"junk\r\nX-A: 1", "X-A: 1\nX-B: 2", ": no name"}) {
    Text status;
    EXPECT_EQ(HttpFetch(server.Url("/"),
                        {.requestHeaders = headers, .statusMessage = &status, .normalizeHeaderNames = false}),
              "")
        << headers;
    EXPECT_EQ(status, FailureText(FetchFailure::kHeaders)) << headers;
  }
  EXPECT_EQ(server.accepts(), 0);
}

TEST(HttpFetch, UrlWithoutPathRequestsTheRootAndDropsTheQuery) {
  RawServer server([](const RawRequest&) { return Ok(); });
  std::string base = server.Url("");
  HttpFetch(base + "?x=1");
  EXPECT_EQ(server.LastRequest().RequestLine(), "GET / HTTP/1.1");
  HttpFetch(base + "/cgi-bin/user/get?access_token=T");
  EXPECT_EQ(server.LastRequest().RequestLine(), "GET /cgi-bin/user/get?access_token=T HTTP/1.1");
  HttpFetch("http://someone:secret@127.0.0.1:" + std::to_string(server.port()) + "/u#part");
  EXPECT_EQ(server.LastRequest().RequestLine(), "GET /u HTTP/1.1");
  EXPECT_FALSE(server.LastRequest().HasHeader("Authorization"));
}

TEST(HttpFetch, FailuresOfTheExchangeGiveTheirTexts) {
  int closedPort;
  {
    RawServer gone([](const RawRequest&) { return Ok(); });
    closedPort = gone.port();
  }
  RawServer silent([](const RawRequest&) { return RawReply{"", RawReply::After::kHang}; });
  RawServer hangsUp([](const RawRequest&) { return RawReply{"", RawReply::After::kClose}; });
  RawServer halfHead([](const RawRequest&) {
    return RawReply{"HTTP/1.1 200 OK\r\nContent-Le", RawReply::After::kHang};
  });
  struct Case {
    const char* name;
    std::string url;
    FetchFailure failure;
  } cases[] = {
      {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/", FetchFailure::kSend},
      {"server never answers", silent.Url("/"), FetchFailure::kNoResponse},
      {"server closes without answer", hangsUp.Url("/"), FetchFailure::kNoResponse},
      {"head stops halfway", halfHead.Url("/"), FetchFailure::kNoResponse},
  };
  for (const Case& tc : cases) {
    Text status = "before";
    Text headers = "before";
    Text cookies = "a=1";
    Bytes body = {'x'};
    EXPECT_EQ(HttpFetch(tc.url, {.cookies = &cookies,
                                 .responseHeaders = &headers,
                                 .timeout = 1,
                                 .statusMessage = &status,
                                 .responseBody = &body}),
              "")
        << tc.name;
    EXPECT_EQ(status, FailureText(tc.failure)) << tc.name;
    EXPECT_EQ(headers, "before") << tc.name;
    EXPECT_EQ(cookies, "a=1") << tc.name;
    EXPECT_EQ(body, Bytes{'x'}) << tc.name;
  }
}

TEST(HttpFetch, BodyThatBreaksOffKeepsTheBytesRead) {
  RawServer cut([](const RawRequest&) {
    return RawReply{HttpAnswer("200 OK", {"Set-Cookie: s=1"}, "first half", 100), RawReply::After::kClose};
  });
  RawServer stalls([](const RawRequest&) {
    return RawReply{HttpAnswer("200 OK", {}, "so far", 100), RawReply::After::kHang};
  });
  for (RawServer* server : {&cut, &stalls}) {
    Text status;
    Bytes body;
    Text responseCookies;
    Text result = HttpFetch(
        server->Url("/"),
        {.responseCookies = &responseCookies, .timeout = 1, .statusMessage = &status, .responseBody = &body});
    Text expected = server == &cut ? "first half" : "so far";
    EXPECT_EQ(result, expected);
    EXPECT_EQ(text::ToString(body), expected);
    // The status line read afterwards replaces the read failure.
    EXPECT_EQ(status, "200 OK");
    if (server == &cut) {
      EXPECT_EQ(responseCookies, "s=1");
    }
  }
}

TEST(HttpFetch, ResponseEdgesReachTheOutArguments) {
  RawServer server([](const RawRequest& request) {
    if (request.RequestLine().starts_with("GET /moved"))
      return RawReply{HttpAnswer("302 Found", {"location: /a", "Location: /b"}, "")};
    if (request.RequestLine().starts_with("GET /cookies"))
      return Ok("", {"Set-Cookie: sid=42; Path=/; Secure", "set-cookie: low=1", "SET-COOKIE: up=1",
                     "Set-Cookie: lang=zh"});
    if (request.RequestLine().starts_with("GET /missing"))
      return RawReply{HttpAnswer("404 Not Found", {}, "nope")};
    return Ok(std::string_view("abc\0def", 7));
  });

  Text location;
  Text status;
  Text headers;
  EXPECT_EQ(HttpFetch(server.Url("/moved"), {.responseHeaders = &headers,
                                             .noRedirects = true,
                                             .redirectLocation = &location,
                                             .statusMessage = &status}),
            "");
  EXPECT_EQ(location, "/b");
  EXPECT_EQ(status, "302 Found");
  EXPECT_EQ(headers, "HTTP/1.1 302 Found\r\nlocation: /a\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(server.requests().size(), 1u);

  Text responseCookies;
  HttpFetch(server.Url("/cookies"), {.responseCookies = &responseCookies});
  EXPECT_EQ(responseCookies, "sid=42; lang=zh");
  Text cookies = "x=9; sid=1";
  HttpFetch(server.Url("/cookies"), {.cookies = &cookies, .responseCookies = &responseCookies});
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "x=9; sid=1");
  EXPECT_EQ(cookies, "sid=42; lang=zh; x=9");
  EXPECT_EQ(responseCookies, "sid=42; lang=zh; x=9");

  EXPECT_EQ(HttpFetch(server.Url("/missing"), {.statusMessage = &status}), "nope");
  EXPECT_EQ(status, "404 Not Found");

  Bytes body;
  EXPECT_EQ(HttpFetch(server.Url("/zero"), {.responseBody = &body}), "abc");
  EXPECT_EQ(text::ToString(body), std::string("abc\0def", 7));
}

TEST(HttpFetch, FollowsRedirectsToHttpOnly) {
  RawServer server([](const RawRequest& request) {
    if (request.RequestLine().starts_with("GET /start"))
      return RawReply{HttpAnswer("302 Found", {"Location: /final"}, "")};
    if (request.RequestLine().starts_with("GET /ftp"))
      return RawReply{HttpAnswer("302 Found", {"Location: ftp://127.0.0.1/x"}, "")};
    if (request.RequestLine().starts_with("GET /loop"))
      return RawReply{HttpAnswer("302 Found", {"Location: /loop"}, "")};
    return Ok("final");
  });
  Text status;
  EXPECT_EQ(HttpFetch(server.Url("/start"), {.statusMessage = &status}), "final");
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(HttpFetch(server.Url("/ftp"), {.statusMessage = &status}), "");
  EXPECT_EQ(status, FailureText(FetchFailure::kNoResponse));
  EXPECT_EQ(HttpFetch(server.Url("/loop"), {.statusMessage = &status}), "");
  EXPECT_EQ(status, FailureText(FetchFailure::kNoResponse));
}

TEST(HttpFetch, CredentialsAndCookiesStayWithTheFirstHost) {
  RawServer other([](const RawRequest&) { return Ok("elsewhere"); });
  std::string away = other.Url("/landed");
  RawServer first([away](const RawRequest& request) {
    if (request.RequestLine().starts_with("GET /away"))
      return RawReply{HttpAnswer("302 Found", {"Location: " + away}, "")};
    if (request.RequestLine().starts_with("GET /here"))
      return RawReply{HttpAnswer("302 Found", {"Location: /landed"}, "")};
    return Ok("home");
  });

  Text cookies = "sid=1";
  EXPECT_EQ(HttpFetch(first.Url("/here"), {.cookies = &cookies, .user = "u", .password = "p"}), "home");
  RawRequest landed = first.LastRequest();
  EXPECT_EQ(landed.Header("Authorization"), "Basic dTpw");
  EXPECT_EQ(landed.Header("Cookie"), "sid=1");

  EXPECT_EQ(HttpFetch(first.Url("/away"), {.cookies = &cookies, .user = "u", .password = "p"}), "elsewhere");
  EXPECT_EQ(first.LastRequest().Header("Authorization"), "Basic dTpw");
  RawRequest moved = other.LastRequest();
  EXPECT_FALSE(moved.HasHeader("Authorization"));
  EXPECT_FALSE(moved.HasHeader("Cookie"));
  EXPECT_EQ(moved.Header("Accept-Language"), "zh-cn");
}

TEST(HttpFetch, ServerCredentialsNeedBothParts) {
  RawServer server([](const RawRequest&) { return Ok(); });
  HttpFetch(server.Url("/"), {.user = "u"});
  EXPECT_FALSE(server.LastRequest().HasHeader("Authorization"));
  HttpFetch(server.Url("/"), {.user = "\xD6\xD0", .password = "p"});
  EXPECT_EQ(server.LastRequest().Header("Authorization"), "Basic 1tA6cA==");
  // Proxy credentials without a proxy go nowhere.
  HttpFetch(server.Url("/"), {.proxyUser = "pu", .proxyPassword = "pp"});
  EXPECT_FALSE(server.LastRequest().HasHeader("Proxy-Authorization"));
}

TEST(HttpFetch, EveryCallHasItsOwnConnection) {
  RawServer server([](const RawRequest&) {
    return RawReply{HttpAnswer("200 OK", {}, "ok"), RawReply::After::kKeepOpen};
  });
  EXPECT_EQ(HttpFetch(server.Url("/")), "ok");
  EXPECT_EQ(HttpFetch(server.Url("/")), "ok");
  EXPECT_EQ(server.accepts(), 2);
}

TEST(HttpFetch, WindowMayRunAnotherRequestInsideACall) {
  RawServer server([](const RawRequest& request) {
    return Ok(request.RequestLine().starts_with("GET /inner") ? "inner" : "outer");
  });
  Text inner;
  int pumps = 0;
  SetMessagePump([&] {
    if (++pumps == 1) inner = HttpFetch(server.Url("/inner"));
  });
  Text outer = HttpFetch(server.Url("/outer"));
  SetMessagePump(nullptr);
  EXPECT_EQ(outer, "outer");
  EXPECT_EQ(inner, "inner");
  EXPECT_GT(pumps, 1);
}

}  // namespace
}  // namespace tplpush::http
