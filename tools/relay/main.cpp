// tplpush-relay: turns an AppId and AppSecret into an access token for
// tplpush. See UsageText() for the command line.
#include <curl/curl.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>

#include "tools/pki/pem_io.h"
#include "tools/relay/options.h"
#include "tools/relay/relay_service.h"
#include "tools/relay/token_cache.h"
#include "tools/relay/upstream.h"
#include "tools/service/signal_stopper.h"

namespace tplpush::relay {
namespace {

constexpr const char* kProgram = "tplpush-relay";
constexpr const char* kJsonType = "application/json; encoding=utf-8";
constexpr size_t kMaxQueryBytes = 2048;
constexpr std::chrono::milliseconds kMaxConnectTimeout(10000);

int Fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << '\n';
  return 1;
}

// Text from the request made safe for a one-line log entry.
std::string LogSafe(const std::string& text, size_t limit = 64) {
  std::string safe;
  for (const char c : text.substr(0, limit)) safe += (c > 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > limit) safe += "...";
  return safe.empty() ? "-" : safe;
}

void Log(const httplib::Request& req, const std::string& appId, const std::string& outcome) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string line = std::string(time) + ' ' + LogSafe(req.remote_addr) + ' ' + LogSafe(req.method) + ' ' +
                           LogSafe(req.path) + " appid=" + LogSafe(appId) + ' ' + outcome + '\n';
  std::fputs(line.c_str(), stderr);
}

std::optional<std::string> Param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

std::string UrlHost(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

void InstallRoutes(httplib::Server& server, RelayService& service) {
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_payload_max_length(4096);
  server.set_tcp_nodelay(true);
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // Nothing the relay serves takes a body; refusing one here keeps it
    // from being read at all (chunked bodies have no size limit otherwise).
    if (req.has_header("Transfer-Encoding") || req.get_header_value<uint64_t>("Content-Length") > 0) {
      res.status = 413;
      res.set_header("Connection", "close");
      res.set_content(ErrorBody("request body not accepted"), kJsonType);
      Log(req, "", "refused: request with a body");
      return httplib::Server::HandlerResponse::Handled;
    }
    const size_t question = req.target.find('?');
    if (question == std::string::npos || req.target.size() - question - 1 <= kMaxQueryBytes) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    res.status = 414;
    res.set_content(ErrorBody("query string too long"), kJsonType);
    Log(req, "", "refused: query string too long");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get(R"(/gettoken\.asp)", [&service](const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::string> appId = Param(req, "APPID");
    const RelayReply reply = service.GetToken(appId, Param(req, "APPSECRET"));
    res.set_content(reply.body, kJsonType);
    Log(req, appId.value_or(""), reply.outcome);
  });
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content(ErrorBody("system error"), kJsonType);
    Log(req, "", "error: internal failure");
  });
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const std::string text = res.status == 404   ? "not found"
                                 : res.status == 414 ? "query string too long"
                                                     : "bad request (HTTP " + std::to_string(res.status) + ")";
        res.set_content(ErrorBody(text), kJsonType);
        Log(req, "", "refused: " + text);
        return httplib::Server::HandlerResponse::Handled;
      }));
}

int Run(const Options& options) {
  UpstreamSettings settings;
  settings.baseUrl = options.upstream;
  settings.totalTimeout = options.upstreamTimeout;
  settings.connectTimeout = std::min(options.upstreamTimeout, kMaxConnectTimeout);
  if (options.caFile) {
    const std::optional<std::string> pem = pki::ReadFile(*options.caFile);
    if (!pem) return Fail("cannot read " + *options.caFile);
    settings.extraCas = pki::ParseCertificates(*pem);
    if (settings.extraCas.empty()) return Fail("no PEM certificate in " + *options.caFile);
    if (!CurlUsesOpenSsl()) return Fail("--ca needs libcurl built with OpenSSL");
  }
  Upstream upstream(std::move(settings));
  TokenCache cache;
  RelayService service(upstream, cache);

  std::unique_ptr<httplib::Server> server;
  if (options.certFile) {
    if (!pki::ReadFile(*options.certFile)) return Fail("cannot read " + *options.certFile);
    if (!pki::ReadFile(*options.keyFile)) return Fail("cannot read " + *options.keyFile);
    server = std::make_unique<httplib::SSLServer>(options.certFile->c_str(), options.keyFile->c_str());
    if (!server->is_valid()) return Fail("the certificate and key cannot be used together");
  } else {
    server = std::make_unique<httplib::Server>();
  }
  InstallRoutes(*server, service);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
    if (port < 0) return Fail("cannot listen on " + options.host);
  } else if (!server->bind_to_port(options.host, port)) {
    return Fail("cannot listen on " + options.host + ":" + std::to_string(port));
  }
  std::cout << "listening on " << (options.certFile ? "https" : "http") << "://" << UrlHost(options.host) << ':'
            << port << std::endl;

  tools::SignalStopper<httplib::Server> stopper(*server, signals);
  server->listen_after_bind();
  return 0;
}

}  // namespace
}  // namespace tplpush::relay

int main(int argc, char** argv) {
  using namespace tplpush::relay;
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  const std::optional<Options> options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << kProgram << ": " << error << "\nTry " << kProgram << " --help\n";
    return 2;
  }
  if (options->help) {
    std::cout << UsageText();
    return 0;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return Fail("cannot initialise libcurl");
  int code = 1;
  try {
    code = Run(*options);
  } catch (const std::exception& e) {
    code = Fail(e.what());
  }
  curl_global_cleanup();
  return code;
}
