// The platform's stable-token call, made with libcurl. Certificates are
// always verified: against the system store plus, optionally, extra CAs.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/pki/openssl_handles.h"

namespace tplpush::relay {

struct UpstreamReply {
  bool reached = false;  // a complete HTTP response came back
  bool timedOut = false;
  long status = 0;
  std::string body;
  std::string error;  // why it was not reached
};

struct UpstreamSettings {
  std::string baseUrl;  // "https://api.weixin.qq.com", no trailing slash
  std::vector<pki::X509Ptr> extraCas;
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds totalTimeout{15000};
};

class Upstream {
 public:
  static constexpr size_t kMaxReplyBytes = 64 * 1024;
  static constexpr size_t kMaxIdleHandles = 8;

  explicit Upstream(UpstreamSettings settings);
  ~Upstream();

  // POST /cgi-bin/stable_token {"grant_type":"client_credential","appid",
  // "secret","force_refresh":false}. Safe to call from several threads.
  UpstreamReply StableToken(const std::string& appId, const std::string& appSecret) const;

  const UpstreamSettings& Settings() const { return settings_; }

 private:
  // Idle libcurl handles: reusing them keeps connections to the platform
  // open and its verified CA store loaded between requests.
  class HandlePool;

  UpstreamSettings settings_;
  std::unique_ptr<HandlePool> handles_;
};

// True when libcurl's TLS backend is OpenSSL, which extra CAs need.
bool CurlUsesOpenSsl();

}  // namespace tplpush::relay
