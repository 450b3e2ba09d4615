// tplpush-relay: turns an AppId and AppSecret into an access token for
// tplpush. See UsageText() for the command line.
#include <curl/curl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "tools/pki/pem_io.h"
#include "tools/relay/access_log.h"
#include "tools/relay/options.h"
#include "tools/relay/refusal_cache.h"
#include "tools/relay/relay_server.h"
#include "tools/relay/relay_service.h"
#include "tools/relay/token_cache.h"
#include "tools/relay/upstream.h"
#include "tools/service/failure.h"
#include "tools/service/service_main.h"
#include "tools/service/service_url.h"

namespace tplpush::relay {
namespace {

constexpr const char* kProgram = "tplpush-relay";
constexpr std::chrono::milliseconds kMaxConnectTimeout(10000);
// File descriptors kept free of client connections: the listening socket,
// the platform connections, the standard streams and what libraries open.
constexpr rlim_t kReservedDescriptors = 64;

int Fail(const std::string& message) { return tools::ReportFailure(kProgram, message); }

// libcurl's global state, cleaned up when the relay ends however it ends.
struct CurlGlobal {
  CurlGlobal() = default;
  ~CurlGlobal() { curl_global_cleanup(); }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
};

// Raises the open-file limit to its hard maximum and returns how many client
// connections fit under it.
std::size_t ConnectionsTheDescriptorLimitAllows(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return std::min<std::size_t>(wanted, 1024 - kReservedDescriptors);
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? std::max<rlim_t>(limit.rlim_cur, wanted * 2) : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return wanted;
  if (limit.rlim_cur <= 2 * kReservedDescriptors) return 1;
  return std::min<std::size_t>(wanted, limit.rlim_cur - kReservedDescriptors);
}

int Run(const Options& options) {
  UpstreamSettings upstreamSettings;
  upstreamSettings.baseUrl = options.upstream;
  upstreamSettings.totalTimeout = options.upstreamTimeout;
  upstreamSettings.connectTimeout = std::min(options.upstreamTimeout, kMaxConnectTimeout);
  if (options.caFile) {
    const std::optional<std::string> pem = pki::ReadFile(*options.caFile);
    if (!pem) return Fail("cannot read " + *options.caFile);
    if (pki::ParseCertificates(*pem).empty()) return Fail("no PEM certificate in " + *options.caFile);
    upstreamSettings.extraCaFile = *options.caFile;
    if (!CurlUsesOpenSsl()) return Fail("--ca needs libcurl built with OpenSSL");
  }
  if (options.certFile) {
    if (!pki::ReadFile(*options.certFile)) return Fail("cannot read " + *options.certFile);
    if (!pki::ReadFile(*options.keyFile)) return Fail("cannot read " + *options.keyFile);
  }

  ServerSettings serverSettings;
  serverSettings.host = options.host;
  serverSettings.port = options.port;
  serverSettings.certFile = options.certFile;
  serverSettings.keyFile = options.keyFile;
  // Connections, closing connections and platform calls all hold a socket.
  serverSettings.maxConnections = ConnectionsTheDescriptorLimitAllows(serverSettings.maxConnections);
  serverSettings.maxConnectionsPerAddress =
      std::min(serverSettings.maxConnectionsPerAddress, serverSettings.maxConnections);
  serverSettings.handshakesPerSecond = options.handshakesPerSecond;
  serverSettings.handshakeBurst = 4.0 * options.handshakesPerSecond;
  ServiceLimits limits;
  limits.maxCalls = std::max<std::size_t>(1, std::min(limits.maxCalls, serverSettings.maxConnections / 4));

  // Declared in this order so that the platform calls stop before the
  // server goes, and the log last.
  AccessLog log(STDERR_FILENO);
  RelayServer server(serverSettings, log);
  Upstream upstream(std::move(upstreamSettings));
  TokenCache cache;
  RefusalCache refusals(options.refusalLifetime);
  RelayService service(upstream, cache, refusals, server.Poster(), limits);

  tools::AnnounceListening(std::cout,
                           tools::ServiceUrl(options.host, server.Port(), options.certFile.has_value()));
  server.Serve(service);
  return 0;
}

}  // namespace
}  // namespace tplpush::relay

int main(int argc, char** argv) {
  using namespace tplpush::relay;
  return tplpush::tools::ServiceMain<Options>(kProgram, argc, argv, ParseOptions, UsageText,
                                              [](const Options& options) {
                                                if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
                                                  return Fail("cannot initialise libcurl");
                                                const CurlGlobal curl;
                                                return Run(options);
                                              });
}
