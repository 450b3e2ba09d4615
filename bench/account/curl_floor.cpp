/*
 * Runs every request on one reused easy handle, so its connection can stay open between requests,
 * and counts the connections libcurl opened.
 */
#include "bench/account/curl_floor.h"

#include "bench/support/multi_post.h"

namespace tplpush::bench {

// NOSIGNAL stops libcurl from using signals for its timeouts, and each transfer is limited to 30
// seconds.
CurlClient::CurlClient(const std::string& caFile) : easy_(curl_easy_init()), jsonHeaders_(JsonPostHeaders()) {
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
}

long CurlClient::Get(const std::string& url, std::string& reply) {
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  // Clears the headers a previous PostJson set, so a GET does not send the JSON headers.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  return Perform(reply);
}

long CurlClient::PostJson(const std::string& url, const std::string& body, std::string& reply) {
  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, jsonHeaders_.get());
  return Perform(reply);
}

long CurlClient::Perform(std::string& reply) {
  CURL* easy = easy_.get();
  reply.clear();
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  // A transport failure returns 0 and leaves connections_ unchanged.
  if (curl_easy_perform(easy) != CURLE_OK) return 0;
  long status = 0;
  long opened = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // NUM_CONNECTS is the number of new connections this transfer made, 0 when an open one was
  // reused.
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &opened);
  connections_ += opened;
  return status;
}

}  // namespace tplpush::bench
