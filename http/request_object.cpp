#include "http/request_object.h"

namespace tplpush::http {

HttpRequestObject::HttpRequestObject() {
  // Before anything of libcurl's exists: its TLS library is set up first and
  // so torn down only after this object, also for one that lives until the
  // process ends.
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
  CurlShare share(curl_share_init());
  if (!share) {
    curl_global_cleanup();
    return;
  }
  bool ok = curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &HttpRequestObject::Lock) == CURLSHE_OK &&
            curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &HttpRequestObject::Unlock) == CURLSHE_OK &&
            curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
            curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
            curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
            curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
  if (!ok) {
    share.reset();
    curl_global_cleanup();
    return;
  }
  share_ = std::move(share);
}

HttpRequestObject::~HttpRequestObject() {
  if (!share_) return;
  share_.reset();
  curl_global_cleanup();
}

void HttpRequestObject::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle) {
  connectTimeout_ = connect;
  idleTimeout_ = idle;
}

CURLcode HttpRequestObject::Attach(CURL* easy) const {
  if (!share_) return CURLE_FAILED_INIT;
  return curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
}

void HttpRequestObject::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<HttpRequestObject*>(self)->locks_[data].lock();
}

void HttpRequestObject::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<HttpRequestObject*>(self)->locks_[data].unlock();
}

}  // namespace tplpush::http
