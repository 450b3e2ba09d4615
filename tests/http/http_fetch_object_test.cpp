#include "http/http_fetch_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/http/body_checks.h"
#include "tests/http/raw_server.h"

namespace tplpush::http {
namespace {

const std::string kAccept = "Accept: */*";
const std::string kUa4 = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

TEST(HttpFetchObject, SendsExactlyTheComposedHeaderLines) {
  RawServer server([](const RawRequest&) { return Ok(); });
  const std::string url = server.Url("/p?q=1");
  const std::string referer = "Referer: " + url;
  Text emptyCookies;
  Text namedCookies;
  Text cookies;
  struct Case {
    const char* name;
    HttpFetchObjectOptions options;
    Text cookiesIn;
    std::string requestLine;
    std::vector<std::string> lines;
  } cases[] = {
      {"GET with the defaults", {}, "", "GET /p?q=1 HTTP/1.1", {kAccept, referer, test::kLanguageLine, kUa4}},
      {"POST adds the form type even for JSON",
       {.method = Method::kPost, .bodyText = "{}"},
       "",
       "POST /p?q=1 HTTP/1.1",
       {kAccept, referer, test::kLanguageLine, kUa4, test::kFormLine}},
      {"PUT has no type",
       {.method = Method::kPut},
       "",
       "PUT /p?q=1 HTTP/1.1",
       {kAccept, referer, test::kLanguageLine, kUa4}},
      {"method 8 is GET",
       {.method = static_cast<Method>(8)},
       "",
       "GET /p?q=1 HTTP/1.1",
       {kAccept, referer, test::kLanguageLine, kUa4}},
      {"method -1 is GET",
       {.method = static_cast<Method>(-1)},
       "",
       "GET /p?q=1 HTTP/1.1",
       {kAccept, referer, test::kLanguageLine, kUa4}},
      {"caller's accept is re-cased and kept",
       {.requestHeaders = "accept: text/html"},
       "",
       "GET /p?q=1 HTTP/1.1",
       {"Accept: text/html", referer, test::kLanguageLine, kUa4}},
      {"keep-alive among other lines is not set",
       {.requestHeaders = "Connection: keep-alive\r\nX-A: 1", .defaultHeaders = false},
       "",
       "GET /p?q=1 HTTP/1.1",
       {"X-A: 1"}},
      {"Keep-Alive in other case is set",
       {.requestHeaders = "Connection: Keep-Alive\r\nX-A: 1", .defaultHeaders = false},
       "",
       "GET /p?q=1 HTTP/1.1",
       {"Connection: Keep-Alive", "X-A: 1"}},
      {"a single line is set as it is",
       {.requestHeaders = "x-one:  v ", .defaultHeaders = false},
       "",
       "GET /p?q=1 HTTP/1.1",
       {"X-One: v"}},
      {"names stay without normalizing",
       {.requestHeaders = "x-low: 1\r\n\r\nnocolon\r\nX-B: 2",
        .defaultHeaders = false,
        .normalizeHeaderNames = false},
       "",
       "GET /p?q=1 HTTP/1.1",
       {"x-low: 1", "X-B: 2"}},
      {"cookie header first, then the lines in order",
       {.cookies = &cookies, .requestHeaders = "X-B: 2\r\nX-A: 1", .defaultHeaders = false},
       "c=3",
       "GET /p?q=1 HTTP/1.1",
       {"Cookie: c=3", "X-B: 2", "X-A: 1"}},
      {"a Cookie line of the text is set again in place",
       {.cookies = &cookies, .requestHeaders = "X-B: 2\r\nCookie: x=1", .defaultHeaders = false},
       "c=3",
       "GET /p?q=1 HTTP/1.1",
       {"Cookie: x=1", "X-B: 2"}},
      {"supplied empty cookies still send the header",
       {.cookies = &emptyCookies, .defaultHeaders = false},
       "",
       "GET /p?q=1 HTTP/1.1",
       {"Cookie:"}},
  };
  for (Case& tc : cases) {
    cookies = tc.cookiesIn;
    int status = 0;
    tc.options.status = &status;
    EXPECT_EQ(text::ToString(HttpFetchObject(url, tc.options)), "ok") << tc.name;
    EXPECT_EQ(status, 200) << tc.name;
    RawRequest request = server.LastRequest();
    EXPECT_EQ(request.RequestLine(), tc.requestLine) << tc.name;
    EXPECT_EQ(request.ComposedLines(), tc.lines) << tc.name;
  }
}

TEST(HttpFetchObject, CookiesAreSentCollectedAndMerged) {
  RawServer server([](const RawRequest&) {
    return Ok("", {"Set-Cookie: b=2; Path=/", "set-cookie: low=1"});
  });

  Text cookies = "Cookie: a=1";
  Text responseCookies;
  HttpFetchObject(server.Url("/"), {.cookies = &cookies, .responseCookies = &responseCookies});
  EXPECT_EQ(server.LastRequest().Header("Cookie"), "a=1");
  EXPECT_EQ(cookies, "b=2; a=1");
  EXPECT_EQ(responseCookies, "b=2; a=1");

  responseCookies = "stale";
  HttpFetchObject(server.Url("/"), {.responseCookies = &responseCookies});
  EXPECT_FALSE(server.LastRequest().HasHeader("Cookie"));
  EXPECT_EQ(responseCookies, "b=2");

  cookies = "a=1";
  HttpFetchObject(server.Url("/"),
                  {.cookies = &cookies, .responseCookies = &responseCookies, .mergeCookies = false});
  EXPECT_EQ(cookies, "a=1");
  EXPECT_EQ(responseCookies, "b=2");
}

TEST(HttpFetchObject, TextBodyGoesOutAsUtf8AndBytesWin) {
  RawServer server([](const RawRequest&) { return Ok(); });
  HttpFetchObject(server.Url("/"), {.method = Method::kPost, .bodyText = "{\"v\":\"\xD6\xD0\xCE\xC4\"}"});
  EXPECT_EQ(server.LastRequest().body, "{\"v\":\"\xE4\xB8\xAD\xE6\x96\x87\"}");
  // Bytes go out as they are, never taken for program text.
  HttpFetchObject(server.Url("/"),
                  {.method = Method::kPost, .bodyText = "text", .bodyBytes = {0xD6, 0, 0xD0}});
  EXPECT_EQ(server.LastRequest().body, std::string("\xD6\0\xD0", 3));

  test::ExpectBodiesGoOutAsGiven<HttpFetchObjectOptions>(
      [](const std::string& url, const HttpFetchObjectOptions& options) { HttpFetchObject(url, options); },
      Method::kPost);
}

TEST(HttpFetchObject, AnswerReachesTheOutArguments) {
  RawServer server([](const RawRequest& request) {
    if (request.RequestLine().starts_with("GET /moved"))
      return RawReply{HttpAnswer("302 Found", {"Location: /there"}, "")};
    if (request.RequestLine().starts_with("GET /missing"))
      return RawReply{HttpAnswer("404 Not Found", {}, "nope")};
    return Ok(std::string_view("a\0b", 3), {"X-Kind: zero"});
  });
  Text headers;
  int status = 0;
  Bytes body = HttpFetchObject(server.Url("/zero"), {.responseHeaders = &headers, .status = &status});
  EXPECT_EQ(body, (Bytes{'a', 0, 'b'}));
  EXPECT_EQ(headers, "X-Kind: zero\r\nContent-Length: 3\r\n");
  EXPECT_EQ(status, 200);

  EXPECT_EQ(text::ToString(HttpFetchObject(server.Url("/missing"), {.status = &status})), "nope");
  EXPECT_EQ(status, 404);

  HttpFetchObject(server.Url("/moved"),
                  {.responseHeaders = &headers, .status = &status, .noRedirects = true});
  EXPECT_EQ(status, 302);
  EXPECT_EQ(headers, "Location: /there\r\nContent-Length: 0\r\n");

  HttpFetchObject(server.Url("/moved"), {.status = &status});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server.LastRequest().RequestLine(), "GET /there HTTP/1.1");
}

TEST(HttpFetchObject, HeadAsksForTheHeadOnly) {
  RawServer server(
      [](const RawRequest&) { return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}; });
  int status = 0;
  EXPECT_TRUE(
      HttpFetchObject(server.Url("/h"), {.method = Method::kHead, .status = &status, .timeout = 5}).empty());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server.LastRequest().RequestLine(), "HEAD /h HTTP/1.1");
}

TEST(HttpFetchObject, CookiesStayWithTheFirstHost) {
  RawServer other([](const RawRequest&) { return Ok("elsewhere"); });
  std::string away = other.Url("/landed");
  RawServer first(
      [away](const RawRequest&) { return RawReply{HttpAnswer("302 Found", {"Location: " + away}, "")}; });
  Text cookies = "sid=1";
  EXPECT_EQ(text::ToString(HttpFetchObject(first.Url("/"), {.cookies = &cookies})), "elsewhere");
  EXPECT_EQ(first.LastRequest().Header("Cookie"), "sid=1");
  EXPECT_FALSE(other.LastRequest().HasHeader("Cookie"));
  EXPECT_EQ(other.LastRequest().Header("Accept-Language"), "zh-cn");
}

TEST(HttpFetchObject, FailedExchangeGivesEmptyAnswer) {
  int closedPort;
  {
    RawServer gone([](const RawRequest&) { return Ok(); });
    closedPort = gone.port();
  }
  RawServer silent([](const RawRequest&) { return RawReply{"", RawReply::After::kHang}; });
  RawServer cut(
      [](const RawRequest&) { return RawReply{HttpAnswer("200 OK", {"Set-Cookie: s=1"}, "half", 100)}; });
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(closedPort) + "/",
      silent.Url("/"),
      cut.Url("/"),
      "not a url",
  };
  for (const std::string& url : urls) {
    Text cookies = "a=1; a=2";
    Text responseCookies = "stale";
    Text headers = "stale";
    int status = -7;
    Bytes body = HttpFetchObject(url, {.cookies = &cookies,
                                       .responseCookies = &responseCookies,
                                       .responseHeaders = &headers,
                                       .status = &status,
                                       .timeout = 1});
    EXPECT_TRUE(body.empty()) << url;
    EXPECT_EQ(status, 0) << url;
    EXPECT_EQ(headers, "") << url;
    // Merging still runs, with nothing incoming.
    EXPECT_EQ(cookies, "a=1") << url;
    EXPECT_EQ(responseCookies, "a=1") << url;
  }
}

TEST(HttpFetchObject, CredentialsForTheServer) {
  RawServer server([](const RawRequest&) { return Ok(); });
  // Credentials count only together with a proxy; target 0 sends them to the
  // server (the proxy here is the server itself, which answers as one).
  HttpFetchObject(server.Url("/"), {.proxyUser = "u", .proxyPassword = "p", .credentialsTarget = 0});
  EXPECT_FALSE(server.LastRequest().HasHeader("Authorization"));
  std::string proxy = "127.0.0.1:" + std::to_string(server.port());
  HttpFetchObject("http://origin.invalid/x",
                  {.proxy = proxy, .proxyUser = "u", .proxyPassword = "p", .credentialsTarget = 0});
  RawRequest request = server.LastRequest();
  EXPECT_EQ(request.RequestLine(), "GET http://origin.invalid/x HTTP/1.1");
  EXPECT_EQ(request.Header("Authorization"), "Basic dTpw");
  EXPECT_FALSE(request.HasHeader("Proxy-Authorization"));

  HttpFetchObject("http://origin.invalid/x", {.proxy = proxy, .proxyUser = "u", .proxyPassword = "p"});
  request = server.LastRequest();
  EXPECT_EQ(request.Header("Proxy-Authorization"), "Basic dTpw");
  EXPECT_FALSE(request.HasHeader("Authorization"));
  EXPECT_FALSE(request.HasHeader("Proxy-Connection"));

  HttpFetchObject("http://origin.invalid/x", {.proxy = proxy});
  EXPECT_FALSE(server.LastRequest().HasHeader("Proxy-Authorization"));
}

TEST(HttpFetchObject, KeepsTheConnectionForTheNextCall) {
  RawServer server([](const RawRequest&) {
    return RawReply{HttpAnswer("200 OK", {}, "ok"), RawReply::After::kKeepOpen};
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(text::ToString(HttpFetchObject(server.Url("/"))), "ok");
  EXPECT_EQ(server.accepts(), 1);

  // An object of the caller's own keeps its own connections, and its timeouts.
  HttpRequestObject object;
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(text::ToString(HttpFetchObject(server.Url("/"), {.requestObject = &object})), "ok");
  EXPECT_EQ(server.accepts(), 2);
  EXPECT_EQ(object.idleTimeout(), std::chrono::milliseconds(15'000));
  HttpFetchObject(server.Url("/"), {.timeout = 3, .requestObject = &object});
  EXPECT_EQ(object.idleTimeout(), std::chrono::milliseconds(3'000));
  HttpFetchObject(server.Url("/"), {.timeout = -1, .requestObject = &object});
  EXPECT_EQ(object.idleTimeout(), std::chrono::milliseconds(3'000));
}

TEST(HttpFetchObject, EachCallOnAnObjectSetsOnlyItsOwnOptions) {
  RawServer server([](const RawRequest& request) {
    if (request.RequestLine().starts_with("GET /moved "))
      return RawReply{HttpAnswer("302 Found", {"Location: /there"}, ""), RawReply::After::kKeepOpen};
    return RawReply{HttpAnswer("200 OK", {}, "ok"), RawReply::After::kKeepOpen};
  });
  const std::string proxy = "127.0.0.1:" + std::to_string(server.port());
  // One after the other on one object: what a call sets must not carry over
  // into the next one.
  struct Case {
    const char* name;
    std::string url;
    HttpFetchObjectOptions options;
    std::string requestLine;
    int status;
    std::string body;
    bool authorization;
  } cases[] = {
      {"HEAD", server.Url("/a"), {.method = Method::kHead}, "HEAD /a HTTP/1.1", 200, "", false},
      {"GET after HEAD has a body", server.Url("/a"), {}, "GET /a HTTP/1.1", 200, "ok", false},
      {"PUT",
       server.Url("/b"),
       {.method = Method::kPut, .bodyText = "x"},
       "PUT /b HTTP/1.1",
       200,
       "ok",
       false},
      {"GET after PUT", server.Url("/b"), {}, "GET /b HTTP/1.1", 200, "ok", false},
      {"credentials for the server",
       "http://origin.invalid/c",
       {.proxy = proxy, .proxyUser = "u", .proxyPassword = "p", .credentialsTarget = 0},
       "GET http://origin.invalid/c HTTP/1.1",
       200,
       "ok",
       true},
      {"no proxy and no credentials afterwards", server.Url("/c"), {}, "GET /c HTTP/1.1", 200, "ok", false},
      {"redirect not followed",
       server.Url("/moved"),
       {.noRedirects = true},
       "GET /moved HTTP/1.1",
       302,
       "",
       false},
      {"redirect followed again", server.Url("/moved"), {}, "GET /there HTTP/1.1", 200, "ok", false},
  };
  HttpRequestObject object;
  for (Case& c : cases) {
    int status = -1;
    c.options.status = &status;
    c.options.requestObject = &object;
    EXPECT_EQ(text::ToString(HttpFetchObject(c.url, c.options)), c.body) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    RawRequest request = server.LastRequest();
    EXPECT_EQ(request.RequestLine(), c.requestLine) << c.name;
    EXPECT_EQ(request.HasHeader("Authorization"), c.authorization) << c.name;
    EXPECT_EQ(request.HasHeader("Content-Length"), c.options.method == Method::kPut) << c.name;
  }
}

TEST(HttpFetchObject, CallWhileAnotherRunsOnTheSameObject) {
  std::mutex mutex;
  std::condition_variable changed;
  bool slowArrived = false;
  bool fastDone = false;
  RawServer server([&](const RawRequest& request) {
    if (request.RequestLine().starts_with("GET /slow ")) {
      std::unique_lock lock(mutex);
      slowArrived = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return fastDone; });
      return RawReply{HttpAnswer("200 OK", {}, "slow"), RawReply::After::kKeepOpen};
    }
    return RawReply{HttpAnswer("200 OK", {}, "fast"), RawReply::After::kKeepOpen};
  });
  HttpRequestObject object;
  std::string slowBody;
  std::thread first(
      [&] { slowBody = text::ToString(HttpFetchObject(server.Url("/slow"), {.requestObject = &object})); });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return slowArrived; }));
  }
  // The first call is still waiting for its answer.
  std::string fastBody = text::ToString(HttpFetchObject(server.Url("/fast"), {.requestObject = &object}));
  {
    std::lock_guard lock(mutex);
    fastDone = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_EQ(fastBody, "fast");
  EXPECT_EQ(slowBody, "slow");
  EXPECT_EQ(server.accepts(), 2);

  // Both connections stay with the object.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(text::ToString(HttpFetchObject(server.Url("/fast"), {.requestObject = &object})), "fast");
  EXPECT_EQ(server.accepts(), 2);
}

}  // namespace
}  // namespace tplpush::http
