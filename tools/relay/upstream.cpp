#include "tools/relay/upstream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/err.h>

namespace tplpush::relay {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

size_t CollectBody(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  const size_t bytes = size * count;
  if (body->size() + bytes > Upstream::kMaxReplyBytes) return 0;  // aborts the transfer
  body->append(data, bytes);
  return bytes;
}

// Adds the extra CAs to the store that libcurl has already filled from the system.
CURLcode AddExtraCas(CURL*, void* sslContext, void* certs) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  for (const pki::X509Ptr& cert : *static_cast<const std::vector<pki::X509Ptr>*>(certs)) {
    X509_STORE_add_cert(store, cert.get());  // a duplicate is refused harmlessly
  }
  ERR_clear_error();
  return CURLE_OK;
}

}  // namespace

class Upstream::HandlePool {
 public:
  CurlPtr Take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CurlPtr handle = std::move(idle_.back());
        idle_.pop_back();
        curl_easy_reset(handle.get());
        return handle;
      }
    }
    return CurlPtr(curl_easy_init());
  }

  void Give(CurlPtr handle) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleHandles) idle_.push_back(std::move(handle));
  }

 private:
  std::mutex mutex_;
  std::vector<CurlPtr> idle_;
};

Upstream::Upstream(UpstreamSettings settings)
    : settings_(std::move(settings)), handles_(std::make_unique<HandlePool>()) {}

Upstream::~Upstream() = default;

bool CurlUsesOpenSsl() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->ssl_version != nullptr && std::strncmp(info->ssl_version, "OpenSSL", 7) == 0;
}

UpstreamReply Upstream::StableToken(const std::string& appId, const std::string& appSecret) const {
  UpstreamReply reply;
  CurlPtr curl = handles_->Take();
  if (!curl) {
    reply.error = "cannot set up a request";
    return reply;
  }
  nlohmann::ordered_json request;
  request["grant_type"] = "client_credential";
  request["appid"] = appId;
  request["secret"] = appSecret;
  request["force_refresh"] = false;
  const std::string body = request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  const std::string url = settings_.baseUrl + "/cgi-bin/stable_token";

  SlistPtr headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.totalTimeout.count()));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.extraCas.empty()) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, AddExtraCas);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &settings_.extraCas);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    reply.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    reply.error = error[0] != '\0' ? error : curl_easy_strerror(code);
    if (code == CURLE_WRITE_ERROR) reply.error = "reply too large";
    reply.body.clear();
    return reply;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.reached = true;
  // Detach what lives on this stack frame before the handle waits for reuse.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  handles_->Give(std::move(curl));
  return reply;
}

}  // namespace tplpush::relay
