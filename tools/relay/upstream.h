// The platform's stable-token call, made with libcurl on a thread of its
// own: any number of calls run at once over one multi handle, so a slow or
// silent platform holds up only the callers waiting on it. Certificates are
// always verified: against the system store plus, optionally, a PEM bundle
// of extra CAs, the way every other transfer of tplpush trusts one.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tplpush::relay {

// Why a call brought no reply.
enum class UpstreamFailure {
  kNone,
  kNotStarted,          // the request could not be set up
  kTimedOut,            // no complete reply within the total timeout
  kNameNotResolved,     // the platform's host name did not resolve
  kConnectFailed,       // no connection to the platform
  kCertificateRefused,  // the platform's certificate is not trusted
  kTlsFailed,           // the secure connection could not be set up
  kReplyTooLarge,       // over Upstream::kMaxReplyBytes
  kConnectionBroken,    // the connection failed during the exchange
};

struct UpstreamReply {
  bool reached = false;  // a complete HTTP response came back
  UpstreamFailure failure = UpstreamFailure::kNone;
  long status = 0;
  std::string body;
  std::string error;  // why it was not reached, in the transfer library's words (for the log)
};

struct UpstreamSettings {
  std::string baseUrl;      // "https://api.weixin.qq.com", no trailing slash
  std::string extraCaFile;  // PEM bundle of extra CAs; empty: the system store alone
  std::chrono::milliseconds connectTimeout{10000};
  std::chrono::milliseconds totalTimeout{15000};
};

class Upstream {
 public:
  static constexpr std::size_t kMaxReplyBytes = 64 * 1024;

  using Done = std::function<void(UpstreamReply)>;

  // Starts the transfer thread.
  explicit Upstream(UpstreamSettings settings);
  // Stops the thread; calls still running end without calling back.
  ~Upstream();
  Upstream(const Upstream&) = delete;
  Upstream& operator=(const Upstream&) = delete;

  // POST /cgi-bin/stable_token {"grant_type":"client_credential","appid",
  // "secret","force_refresh":false}. Returns at once; `done` runs on the
  // transfer thread when the call ends (within the total timeout). Safe to
  // call from any thread.
  void StableToken(const std::string& appId, const std::string& appSecret, Done done);

  const UpstreamSettings& Settings() const { return settings_; }

 private:
  struct Transfer;
  class Engine;

  UpstreamSettings settings_;
  std::unique_ptr<Engine> engine_;
};

// The failure a libcurl result code stands for.
UpstreamFailure FailureOf(int curlCode);

// True when libcurl's TLS backend is OpenSSL, which extra CAs need.
bool CurlUsesOpenSsl();

}  // namespace tplpush::relay
