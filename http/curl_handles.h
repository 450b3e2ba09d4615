#pragma once
// Owners of the libcurl handles the request routines use. Each one releases
// its handle with the matching libcurl call on every way out.
#include <curl/curl.h>

#include "handles/c_handle.h"

namespace tplpush::http {

using CurlEasy = handles::CHandle<CURL, curl_easy_cleanup>;
using CurlMulti = handles::CHandle<CURLM, curl_multi_cleanup>;
using CurlShare = handles::CHandle<CURLSH, curl_share_cleanup>;
using CurlUrl = handles::CHandle<CURLU, curl_url_cleanup>;
using CurlString = handles::CHandle<char, curl_free>;
using CurlSlist = handles::CHandle<curl_slist, curl_slist_free_all>;

// A header list that grows line by line. Append returns false when libcurl
// could not take the line; the list keeps what it had.
class CurlHeaderList {
 public:
  CurlHeaderList() = default;
  bool Append(const char* line) {
    curl_slist* grown = curl_slist_append(list_.get(), line);
    if (grown == nullptr) return false;
    list_.release();
    list_.reset(grown);
    return true;
  }
  curl_slist* get() const { return list_.get(); }

 private:
  CurlSlist list_;
};

}  // namespace tplpush::http
