/*
 * Sends stable-token requests through libcurl's multi interface on one background thread.
 * StableToken builds a Transfer that holds the easy handle and every buffer libcurl points into.
 * Submit then queues it under a mutex and wakes the thread. Loop adds queued transfers to the
 * multi handle, drives them, and passes each finished one to its done callback on that thread,
 * with an HTTP status or a mapped UpstreamFailure. Only that thread touches running_, and a
 * Transfer is freed only after done returns.
 */
#include "tools/relay/upstream.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "http/curl_fault.h"
#include "http/curl_handles.h"
#include "http/tls_trust.h"

namespace tplpush::relay {
namespace {

constexpr long kIdleConnectionsKept = 16;

// libcurl's write callback appends each chunk to the reply body. Returning fewer bytes than
// offered makes libcurl abort with CURLE_WRITE_ERROR, which FinishDone reports as "reply too
// large". With 65,000 bytes held, a 1,000-byte chunk would reach 66,000 > 65,536 and stops the
// transfer.
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  const std::size_t bytes = size * count;
  if (body->size() + bytes > Upstream::kMaxReplyBytes) return 0;  // aborts the transfer
  body->append(data, bytes);
  return bytes;
}

// ordered_json keeps the keys in insertion order, and dump(-1) gives compact output. The replace
// handler substitutes invalid UTF-8 in the credentials instead of throwing.
std::string StableTokenBody(const std::string& appId, const std::string& appSecret) {
  nlohmann::ordered_json request;
  request["grant_type"] = "client_credential";
  request["appid"] = appId;
  request["secret"] = appSecret;
  request["force_refresh"] = false;
  return request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// One call: the easy handle and everything it points at while it runs.
struct Upstream::Transfer {
  http::CurlEasy easy;
  http::CurlHeaderList headers;
  // CURLOPT_POSTFIELDS points at this body, so it lives as long as the easy handle runs. The
  // Transfer sits behind a unique_ptr, so its address stays fixed while it moves from queue to
  // map.
  std::string requestBody;
  UpstreamReply reply;
  // Zero-filled, so FinishDone can tell by the first byte whether libcurl wrote a message.
  char error[CURL_ERROR_SIZE] = {};
  Done done;
};

// The transfer thread: takes queued calls into the multi handle, drives
// them, and hands each finished one to its `done`.
class Upstream::Engine {
 public:
  Engine() : multi_(curl_multi_init()) {
    if (!multi_) throw std::runtime_error("cannot set up libcurl");
    // Idle platform connections kept for reuse: a few, within the
    // descriptors the relay keeps free of clients.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, kIdleConnectionsKept);
    thread_ = std::thread([this] { Loop(); });
  }

  // The wakeup cuts the up-to-one-second poll short, so join returns promptly. Running transfers
  // are taken off the multi handle and destroyed with running_, and queued ones with queued_; none
  // of them calls done.
  ~Engine() {
    stopping_ = true;
    curl_multi_wakeup(multi_.get());
    thread_.join();
    for (auto& [easy, transfer] : running_) curl_multi_remove_handle(multi_.get(), easy);
  }

  // Only the queue is locked. The wakeup makes a waiting curl_multi_poll return, so the thread
  // picks the transfer up without waiting out the timeout.
  void Submit(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      queued_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_.get());
  }

 private:
  void Loop() {
    while (!stopping_) {
      TakeQueued();
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      FinishDone();
      curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    }
  }

  // Swapping the queue out under the lock keeps the lock short and lets done run without it. A
  // transfer the multi handle refuses is answered at once with kNotStarted on this thread.
  void TakeQueued() {
    std::deque<std::unique_ptr<Transfer>> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(queued_);
    }
    for (std::unique_ptr<Transfer>& transfer : taken) {
      CURL* easy = transfer->easy.get();
      if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
        transfer->reply.failure = UpstreamFailure::kNotStarted;
        transfer->reply.error = "cannot start the request";
        Transfer* unstarted = transfer.get();
        unstarted->done(std::move(unstarted->reply));
        continue;
      }
      running_.emplace(easy, std::move(transfer));
    }
  }

  // Only CURLMSG_DONE messages end a transfer. The handle leaves the multi before done runs, and
  // the Transfer is freed at the end of the iteration, after done returns.
  void FinishDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto it = running_.find(message->easy_handle);
      if (it == running_.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(it->second);
      running_.erase(it);
      curl_multi_remove_handle(multi_.get(), transfer->easy.get());
      UpstreamReply& reply = transfer->reply;
      const CURLcode code = message->data.result;
      if (code == CURLE_OK) {
        curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &reply.status);
        reply.reached = true;
      } else {
        reply.failure = FailureOf(code);
        // A write error, which CollectBody causes at the size cap, is reported as the cap.
        // Otherwise libcurl's detailed error buffer is used, and failing that the generic text for
        // the code. The body is cleared so partial data never reaches done.
        reply.error = code == CURLE_WRITE_ERROR    ? "reply too large"
                      : transfer->error[0] != '\0' ? transfer->error
                                                   : curl_easy_strerror(code);
        reply.body.clear();
      }
      transfer->done(std::move(reply));
    }
  }

  http::CurlMulti multi_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> queued_;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;  // transfer thread only
  std::thread thread_;
};

Upstream::Upstream(UpstreamSettings settings)
    : settings_(std::move(settings)), engine_(std::make_unique<Engine>()) {}

Upstream::~Upstream() = default;

// kByFault maps each http::CurlFault value, used as an index, to the relay's failure. The
// static_assert fails the build whenever the table's length differs from kOther + 1.
UpstreamFailure FailureOf(int curlCode) {
  // Indexed by http::CurlFault.
  constexpr UpstreamFailure kByFault[] = {
      UpstreamFailure::kNone,                // kNone
      UpstreamFailure::kNotStarted,          // kSetup
      UpstreamFailure::kNotStarted,          // kUrl
      UpstreamFailure::kTimedOut,            // kTimedOut
      UpstreamFailure::kNameNotResolved,     // kNameNotResolved
      UpstreamFailure::kConnectFailed,       // kConnectFailed
      UpstreamFailure::kCertificateRefused,  // kCertificate
      UpstreamFailure::kTlsFailed,           // kTls
      UpstreamFailure::kReplyTooLarge,       // kWriteRefused
      UpstreamFailure::kConnectionBroken,    // kOther
  };
  static_assert(std::size(kByFault) == static_cast<std::size_t>(http::CurlFault::kOther) + 1);
  return kByFault[static_cast<std::size_t>(http::FaultOf(static_cast<CURLcode>(curlCode)))];
}

// A prefix match on the TLS backend name libcurl reports. False when libcurl gives no version info
// or no backend.
bool CurlUsesOpenSsl() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->ssl_version != nullptr &&
         std::strncmp(info->ssl_version, "OpenSSL", 7) == 0;
}

// Set-up failures call done right away on the calling thread, not the transfer thread. The empty
// "Expect:" header stops libcurl from adding Expect: 100-continue to the POST.
void Upstream::StableToken(const std::string& appId, const std::string& appSecret, Done done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->done = std::move(done);
  transfer->easy.reset(curl_easy_init());
  if (!transfer->easy || !transfer->headers.Append("Content-Type: application/json") ||
      !transfer->headers.Append("Expect:")) {
    transfer->reply.failure = UpstreamFailure::kNotStarted;
    transfer->reply.error = "cannot set up a request";
    transfer->done(std::move(transfer->reply));
    return;
  }
  transfer->requestBody = StableTokenBody(appId, appSecret);
  const std::string url = settings_.baseUrl + "/cgi-bin/stable_token";

  CURL* h = transfer->easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only http and https are allowed. NOSIGNAL keeps libcurl from using signals, which a
  // multi-threaded process needs.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.totalTimeout.count()));
  if (http::ApplyTlsTrust(h, settings_.extraCaFile) != CURLE_OK) {
    transfer->reply.failure = UpstreamFailure::kNotStarted;
    transfer->reply.error = "cannot set up certificate checking";
    transfer->done(std::move(transfer->reply));
    return;
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer->headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->requestBody.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, transfer->requestBody.data());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer->reply.body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer->error);
  engine_->Submit(std::move(transfer));
}

}  // namespace tplpush::relay
