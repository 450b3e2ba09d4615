/*
 * Writes throwaway CA and server certificate files and runs an httplib SSLServer for them on a
 * loopback port, in a thread of its own. The request handler updates the counters and last headers
 * in a shared State under its mutex, and the accessors read them under the same mutex. State sits
 * behind a unique_ptr, so the handler and thread lambdas can hold a reference that stays valid for
 * the server's whole life.
 */
#include "tests/http/tls_server.h"

#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "tools/pki/pki.h"

namespace tplpush::test {

// Each call makes a new CA and a server certificate signed by it. The files are named after
// caName, so several sets can share one directory. A failed write throws.
TestCertificates TestCertificates::Make(const test::TempDir& dir, std::string_view caName,
                                        const std::vector<std::string>& names, int notBeforeDays,
                                        int notAfterDays) {
  pki::Pem ca = pki::MakeCa(std::string(caName));
  pki::Pem server = pki::MakeServerCert(ca, names, notBeforeDays, notAfterDays);
  std::string base(caName);
  TestCertificates files{dir.Path(base + "-ca.pem"), dir.Path(base + "-cert.pem"),
                         dir.Path(base + "-key.pem")};
  if (!pki::WriteFile(files.caFile, ca.cert) || !pki::WriteFile(files.certFile, server.cert) ||
      !pki::WriteFile(files.keyFile, server.key))
    throw std::runtime_error("writing certificate files");
  return files;
}

struct HttpsServer::State {
  explicit State(const TestCertificates& certificates)
      : server(certificates.certFile.c_str(), certificates.keyFile.c_str()) {}

  httplib::SSLServer server;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  int requests = 0;
  std::set<int> clientPorts;
  int resumed = 0;
  httplib::Headers lastHeaders;
};

HttpsServer::HttpsServer(const TestCertificates& certificates)
    : state_(std::make_unique<State>(certificates)) {
  State& state = *state_;
  if (!state.server.is_valid()) throw std::runtime_error("SSLServer");
  // This runs on httplib's worker threads. remote_port stands for the TCP connection, so distinct
  // ports count connections, and SSL_session_reused counts requests made on resumed sessions.
  auto handler = [&state](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(state.mutex);
      ++state.requests;
      state.clientPorts.insert(request.remote_port);
      if (request.ssl != nullptr && SSL_session_reused(const_cast<SSL*>(request.ssl)) == 1) ++state.resumed;
      state.lastHeaders = request.headers;
    }
    if (request.path == "/close") response.set_header("Connection", "close");
    response.set_content("hello over tls", "text/plain");
  };
  state.server.set_tcp_nodelay(true);
  // A high keep-alive limit lets a client keep one connection for many requests, so the connection
  // counts reflect only what the client does.
  state.server.set_keep_alive_max_count(1000);
  state.server.Get(".*", handler);
  state.server.Post(".*", handler);
  // bind_to_any_port picks a free port on 127.0.0.1. listen_after_bind blocks, hence the thread.
  // The constructor waits for is_running so that no caller connects before the server is serving.
  state.port = state.server.bind_to_any_port("127.0.0.1");
  if (state.port <= 0) throw std::runtime_error("bind");
  state.thread = std::thread([&state] { state.server.listen_after_bind(); });
  while (!state.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop makes listen_after_bind return, which lets the join finish.
HttpsServer::~HttpsServer() {
  state_->server.stop();
  state_->thread.join();
}

int HttpsServer::port() const { return state_->port; }

std::string HttpsServer::Url(std::string_view path, std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(state_->port) + std::string(path);
}

int HttpsServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

int HttpsServer::connections() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->clientPorts.size());
}

int HttpsServer::resumedSessions() const {
  std::lock_guard lock(state_->mutex);
  return state_->resumed;
}

// Only the last request's headers are kept, so this shows nothing about earlier requests.
std::string HttpsServer::LastHeader(const std::string& name) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->lastHeaders.find(name);
  return found == state_->lastHeaders.end() ? std::string() : found->second;
}

}  // namespace tplpush::test
