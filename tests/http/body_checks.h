#pragma once
// What both request routines (HttpFetch, HttpFetchObject) do with a request
// body, checked through either, and the header lines they share.
#include <gtest/gtest.h>

#include <string>

#include "http/request_method.h"
#include "tests/http/raw_server.h"

namespace tplpush::test {

// Header lines both routines send alike: the language, and the type of a
// form body.
inline const std::string kLanguageLine = "Accept-Language: zh-cn";
inline const std::string kFormLine = "Content-Type: application/x-www-form-urlencoded";

// `fetch(url, options)` calls the routine with `Options`, its options type;
// the large body goes out with `largeMethod`.
template <typename Options, typename Fetch>
void ExpectBodiesGoOutAsGiven(Fetch fetch, http::Method largeMethod) {
  using http::Method;
  RawServer server([](const RawRequest&) { return Ok(); });
  // The bytes win over the text.
  fetch(server.Url("/"), Options{.method = Method::kPost, .bodyText = "text", .bodyBytes = {'b', 0, 'y'}});
  EXPECT_EQ(server.LastRequest().body, std::string("b\0y", 3));

  fetch(server.Url("/"), Options{.method = Method::kPost});
  EXPECT_EQ(server.LastRequest().Header("Content-Length"), "0");
  fetch(server.Url("/"), Options{});
  EXPECT_FALSE(server.LastRequest().HasHeader("Content-Length"));

  // A large body goes out at once, without waiting for a 100 Continue.
  const std::string large(2 << 20, 'L');
  fetch(server.Url("/"), Options{.method = largeMethod, .bodyText = large});
  EXPECT_FALSE(server.LastRequest().HasHeader("Expect"));
  EXPECT_EQ(server.LastRequest().body.size(), large.size());
}

}  // namespace tplpush::test
