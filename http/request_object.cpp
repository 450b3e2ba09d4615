#include "http/request_object.h"

#include <utility>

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
  // The easy handle holds on to the share, which is only released once no
  // handle uses it.
  easy_.reset();
  multi_.reset();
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

HttpRequestObject::Lease HttpRequestObject::Borrow() {
  Lease lease;
  if (!handlesHeld_.test_and_set(std::memory_order_acquire)) {
    if (!easy_) easy_.reset(curl_easy_init());
    if (!multi_) multi_.reset(curl_multi_init());
    if (easy_ && multi_) {
      lease.keeper_ = this;
      lease.easy_ = easy_.get();
      lease.multi_ = multi_.get();
      return lease;
    }
    handlesHeld_.clear(std::memory_order_release);
  }
  lease.freshEasy_.reset(curl_easy_init());
  lease.freshMulti_.reset(curl_multi_init());
  lease.easy_ = lease.freshEasy_.get();
  lease.multi_ = lease.freshMulti_.get();
  return lease;
}

HttpRequestObject::Lease::Lease(Lease&& other) noexcept
    : keeper_(std::exchange(other.keeper_, nullptr)),
      freshEasy_(std::move(other.freshEasy_)),
      freshMulti_(std::move(other.freshMulti_)),
      easy_(std::exchange(other.easy_, nullptr)),
      multi_(std::exchange(other.multi_, nullptr)) {}

HttpRequestObject::Lease::~Lease() {
  if (keeper_ == nullptr) return;
  // Drops the options of the request just run (its header lists, body and
  // callbacks are gone by now); connections stay in the share.
  curl_easy_reset(easy_);
  keeper_->handlesHeld_.clear(std::memory_order_release);
}

void HttpRequestObject::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<HttpRequestObject*>(self)->locks_[data].lock();
}

void HttpRequestObject::Unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<HttpRequestObject*>(self)->locks_[data].unlock();
}

}  // namespace tplpush::http
