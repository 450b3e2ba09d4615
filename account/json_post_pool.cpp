/*
 * Builds the libcurl pieces that the parallel JSON POST engines share: a connection-limited multi
 * handle, the JSON header list and the options of each easy handle. Each easy handle writes its
 * reply bytes into its own string through AppendReply.
 */
#include "account/json_post_pool.h"

#include <algorithm>

#include "http/request_setup.h"
#include "http/tls_trust.h"

namespace tplpush::account {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{15'000};

// A libcurl write callback. Returning size * count tells libcurl that every byte was taken; any
// other count would make it abort the transfer.
std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* reply) {
  static_cast<std::string*>(reply)->append(data, size * count);
  return size * count;
}

}  // namespace

// The three limits use the same number, so no more connections are opened than the cache keeps.
bool OpenConnectionPool(http::CurlMulti& multi, long connections) {
  multi.reset(curl_multi_init());
  if (!multi) return false;
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, connections);
  curl_multi_setopt(multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
  curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, connections);
  return true;
}

bool JsonPostHeaders(http::CurlHeaderList& headers) {
  return http::AddHeaderLine(headers, "Content-Type: application/json; charset=utf-8") &&
         http::SuppressOwnHeaders(headers, {"Content-Type"});
}

bool SetUpJsonPost(CURL* easy, const Text& caFile, curl_slist* headers, std::chrono::milliseconds deadline,
                   std::string* reply) {
  if (easy == nullptr) return false;
  // An empty CURLOPT_PROXY makes libcurl ignore proxy environment variables. The connect timeout
  // is the smaller of 15 s and the deadline, so a 5 s deadline also caps connecting at 5 s.
  const bool ok =
      http::ApplyProtocolLimits(easy) == CURLE_OK && http::ApplyRedirects(easy, false) == CURLE_OK &&
      http::ApplyTlsTrust(easy, caFile) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendReply) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, reply) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(std::min(kConnectTimeout, deadline).count())) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count())) == CURLE_OK;
  // Kept outside the chain, so a failure here does not fail the setup.
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  return ok;
}

}  // namespace tplpush::account
