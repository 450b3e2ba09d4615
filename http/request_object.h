#pragma once
// HttpRequestObject: what HttpFetchObject runs its requests on. It keeps its
// connections, TLS sessions, name lookups and libcurl handles from one
// request to the next, and its own timeouts.
#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>

#include "http/curl_handles.h"

namespace tplpush::http {

class HttpRequestObject {
 public:
  // The timeouts a new object has: 60 s to connect, 30 s without traffic
  // while sending and receiving.
  static constexpr std::chrono::milliseconds kDefaultConnectTimeout{60'000};
  static constexpr std::chrono::milliseconds kDefaultIdleTimeout{30'000};

  HttpRequestObject();
  ~HttpRequestObject();
  HttpRequestObject(const HttpRequestObject&) = delete;
  HttpRequestObject& operator=(const HttpRequestObject&) = delete;

  // False when the object could not be set up; a request on it then fails.
  bool valid() const { return share_ != nullptr; }

  void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds idle);
  std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
  std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }

  // Lets `easy` use this object's connections, TLS sessions and lookups.
  CURLcode Attach(CURL* easy) const;

  // The easy and multi handle one request runs on. The object keeps one
  // pair from request to request; a request made while another one holds it
  // (from another thread, or nested inside that request) gets a fresh pair
  // that goes away with the lease. The kept easy handle comes back with its
  // options reset, so each request sets all of its own again.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();

    // False when libcurl could not create the handles.
    explicit operator bool() const { return easy_ != nullptr && multi_ != nullptr; }
    CURL* easy() const { return easy_; }
    CURLM* multi() const { return multi_; }

   private:
    friend class HttpRequestObject;
    Lease() = default;

    HttpRequestObject* keeper_ = nullptr;  // set while the kept pair is held
    CurlEasy freshEasy_;
    CurlMulti freshMulti_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
  };
  Lease Borrow();

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void Unlock(CURL*, curl_lock_data data, void* self);

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CurlShare share_;
  std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;
  std::chrono::milliseconds idleTimeout_ = kDefaultIdleTimeout;
  // The kept pair, made on first use; only the holder of `handlesHeld_`
  // touches them.
  std::atomic_flag handlesHeld_;
  CurlEasy easy_;
  CurlMulti multi_;
};

}  // namespace tplpush::http
