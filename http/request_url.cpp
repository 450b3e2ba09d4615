#include "http/request_url.h"

#include <curl/curl.h>

#include <string_view>

#include "handles/c_handle.h"
#include "text/encoding.h"

namespace tplpush::http {
namespace {

// The parsed URL and the strings it hands out; only this file reads URLs apart.
using CurlUrl = handles::CHandle<CURLU, curl_url_cleanup>;
using CurlString = handles::CHandle<char, curl_free>;

// True when the URL has nothing between its host part and its query or end:
// "https://host?x=1" or "http://host:81".
bool HasEmptyPath(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::size_t start = url.find_first_not_of('/', colon + 1);
  if (start == std::string_view::npos) return true;
  std::size_t end = url.find_first_of("/?#", start);
  return end == std::string_view::npos || url[end] != '/';
}

}  // namespace

std::optional<RequestUrl> ParseRequestUrl(const Text& url) {
  std::string utf8 = text::GbkToUtf8(url);
  CurlUrl parts(curl_url());
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, utf8.c_str(), CURLU_URLENCODE) != CURLUE_OK)
    return std::nullopt;

  char* rawScheme = nullptr;
  if (curl_url_get(parts.get(), CURLUPART_SCHEME, &rawScheme, 0) != CURLUE_OK) return std::nullopt;
  CurlString scheme(rawScheme);
  std::string_view name(scheme.get());
  if (name != "http" && name != "https") return std::nullopt;

  char* rawHost = nullptr;
  if (curl_url_get(parts.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) return std::nullopt;
  CurlString host(rawHost);
  if (*host == '\0') return std::nullopt;

  // Only scheme, host, port, path and query go out.
  curl_url_set(parts.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parts.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parts.get(), CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(parts.get(), CURLUPART_FRAGMENT, nullptr, 0);
  if (HasEmptyPath(utf8)) curl_url_set(parts.get(), CURLUPART_QUERY, nullptr, 0);

  char* rawFull = nullptr;
  if (curl_url_get(parts.get(), CURLUPART_URL, &rawFull, 0) != CURLUE_OK) return std::nullopt;
  CurlString full(rawFull);
  return RequestUrl{full.get(), name == "https"};
}

}  // namespace tplpush::http
