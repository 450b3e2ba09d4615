#pragma once
// The floors' HTTP client: one libcurl easy handle, reused for every request
// so that its connection stays open from one request to the next.
#include <curl/curl.h>

#include <string>

#include "handles/c_handle.h"

namespace tplpush::bench {

class CurlClient {
 public:
  // `caFile`: PEM bundle the client trusts for HTTPS; empty: the system store.
  explicit CurlClient(const std::string& caFile = {});
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;

  // The HTTP status (0 when no answer came); the answer's body in `reply`.
  long Get(const std::string& url, std::string& reply);
  long PostJson(const std::string& url, const std::string& body, std::string& reply);

  // Connections opened so far by this handle.
  long connections() const { return connections_; }

 private:
  long Perform(std::string& reply);

  handles::CHandle<CURL, curl_easy_cleanup> easy_;
  handles::CHandle<curl_slist, curl_slist_free_all> jsonHeaders_;
  long connections_ = 0;
};

}  // namespace tplpush::bench
