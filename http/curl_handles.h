#pragma once
// Owners of the libcurl handles the request routines share. Each one releases
// its handle with the matching libcurl call on every way out. (The URL
// handle is request_url.cpp's alone.)
#include <curl/curl.h>

#include "handles/c_handle.h"

namespace tplpush::http {

using CurlEasy = handles::CHandle<CURL, curl_easy_cleanup>;
using CurlMulti = handles::CHandle<CURLM, curl_multi_cleanup>;
using CurlShare = handles::CHandle<CURLSH, curl_share_cleanup>;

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
  handles::CHandle<curl_slist, curl_slist_free_all> list_;
};

}  // namespace tplpush::http
