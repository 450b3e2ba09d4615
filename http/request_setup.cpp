/*
 * Turns a request's method, body, header lines and fixed limits into libcurl options on an easy
 * handle. Each Apply function stops at the first libcurl option that fails and returns that code.
 * CarriesBody decides what ApplyMethod is told, and AddHeaderLine fills the list whose names
 * SuppressOwnHeaders then checks.
 */
#include "http/request_setup.h"

#include <algorithm>

#include "text/text_ops.h"

namespace tplpush::http {

bool CarriesBody(Method method, std::size_t bodySize) {
  if (method == Method::kHead) return false;
  return bodySize > 0 || method == Method::kPost || method == Method::kPut;
}

// Starts from libcurl's nearest built-in verb and renames it only when needed: a PUT with a body
// gets POST, then CUSTOMREQUEST PUT; a DELETE without one gets HTTPGET, then DELETE; a GET with a
// body goes as POST renamed GET.
CURLcode ApplyMethod(CURL* easy, Method method, bool carriesBody) {
  CURLcode rc = CURLE_OK;
  if (method == Method::kHead) {
    rc = curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (carriesBody) {
    rc = curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else {
    rc = curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  // Plain GET, POST and HEAD are libcurl's own verbs, which also follow
  // redirects the way browsers do; the others are named as they are.
  bool ownVerb = (method == Method::kGet && !carriesBody) || method == Method::kHead ||
                 (method == Method::kPost && carriesBody);
  if (rc == CURLE_OK && !ownVerb) rc = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, MethodName(method));
  return rc;
}

CURLcode ApplyBody(CURL* easy, const std::string& body) {
  // Giving the size explicitly lets a body hold 0 bytes and still be sent in full, and an empty
  // body goes out with length 0.
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  return rc;
}

CURLcode ApplyProtocolLimits(CURL* easy) {
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  if (rc == CURLE_OK)
    rc = curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  return rc;
}

CURLcode ApplyRedirects(CURL* easy, bool followRedirects) {
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
  return rc;
}

bool AddHeaderLine(CurlHeaderList& list, std::string_view line) {
  if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || text::TrimText(line.substr(0, colon)).empty()) return false;
  std::string_view value = line.substr(colon + 1);
  // Only spaces and tabs after the colon count as empty: "X-Tag:  " becomes "X-Tag;", while
  // "X-Tag: a" goes in unchanged.
  bool emptyValue = std::all_of(value.begin(), value.end(), [](char c) { return c == ' ' || c == '\t'; });
  std::string entry = emptyValue ? std::string(line.substr(0, colon)) + ";" : std::string(line);
  return list.Append(entry.c_str());
}

bool SuppressOwnHeaders(CurlHeaderList& list, const std::vector<std::string>& names) {
  for (const char* own : {"Accept", "Expect", "Content-Type", "Proxy-Connection"}) {
    bool composed = std::any_of(names.begin(), names.end(),
                                [own](const std::string& name) { return text::EqualsIgnoreCase(name, own); });
    // A bare "Name:" entry is libcurl's way of dropping its own line; a name the caller already
    // composed, in any letter case, is left to the caller's line.
    if (!composed && !list.Append((std::string(own) + ":").c_str())) return false;
  }
  return true;
}

}  // namespace tplpush::http
