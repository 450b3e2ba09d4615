#include "tools/sandbox/sandbox_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "tools/sandbox/connection_stream.h"

namespace tplpush::sandbox {
namespace {

constexpr std::chrono::seconds kIoTimeout(5);
constexpr std::size_t kMaxConnections = 128;
constexpr std::size_t kRequestsPerConnection = 100;

// Chunk framing allowed on top of the body limit.
constexpr std::size_t kFramingAllowance = 64 * 1024;

// The connection whose request this thread is serving; the response
// observer reads its request head.
thread_local ConnectionStream* currentConnection = nullptr;

// Statuses that mean the request could not be read as sent: what is left
// of it on the connection cannot be trusted to start the next request.
bool UnreadableRequest(int status) {
  return status == 400 || status == 408 || status == 411 || status == 413 || status == 414 || status == 431;
}

class CurrentConnection {
 public:
  explicit CurrentConnection(ConnectionStream& stream) { currentConnection = &stream; }
  ~CurrentConnection() { currentConnection = nullptr; }
  CurrentConnection(const CurrentConnection&) = delete;
  CurrentConnection& operator=(const CurrentConnection&) = delete;
};

}  // namespace

void AbandonCurrentConnection() {
  if (currentConnection == nullptr) return;
  ::shutdown(currentConnection->socket(), SHUT_RDWR);
}

void ResetCurrentConnection() {
  if (currentConnection == nullptr) return;
  // Dissolving a TCP socket's association (connect to AF_UNSPEC) aborts the
  // connection: the peer gets an RST, and writes here fail from now on.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  ::connect(currentConnection->socket(), &unspecified, sizeof unspecified);
}

SandboxServer::SandboxServer(pki::SslCtxPtr tls, std::chrono::milliseconds latency, std::size_t maxBodyBytes)
    : tls_(std::move(tls)), latency_(latency), maxBodyBytes_(maxBodyBytes) {
  new_task_queue = [] { return new httplib::ThreadPool(kMaxConnections); };
  set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listenSocket_ = sock;
  });
  set_keep_alive_max_count(kRequestsPerConnection);
  set_payload_max_length(maxBodyBytes_);
  set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (currentConnection && UnreadableRequest(res.status)) {
      currentConnection->RequestClose();
      res.set_header("Connection", "close");
    }
    if (observer_) {
      static const std::string kNoHead;
      observer_(req, res, currentConnection ? currentConnection->RequestHead() : kNoHead);
    }
    if (latency_.count() > 0) std::this_thread::sleep_for(latency_);
  });
}

bool SandboxServer::DeepenListenQueue() {
  // listen() on a listening socket sets its queue's length anew.
  return listenSocket_ != INVALID_SOCKET && ::listen(listenSocket_, SOMAXCONN) == 0;
}

bool SandboxServer::process_and_close_socket(socket_t sock) {
  // A response goes out in two writes (head, then body); without this the
  // second would wait for the client's delayed acknowledgement.
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  pki::SslPtr ssl;
  bool ready = true;
  if (tls_) {
    // A new connection's setup comes before its handshake, as over a real
    // link: the client's request goes out once it is done.
    if (latency_.count() > 0) std::this_thread::sleep_for(latency_);
    ssl.reset(SSL_new(tls_.get()));
    ready = ssl && SSL_set_fd(ssl.get(), sock) == 1 && SSL_accept(ssl.get()) == 1;
    ERR_clear_error();
  }
  if (ready) ServeConnection(sock, ssl.get());
  if (ssl && ready) {
    SSL_shutdown(ssl.get());
    ERR_clear_error();
  }
  ssl.reset();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

void SandboxServer::ServeConnection(int fd, SSL* ssl) {
  ConnectionStream stream(fd, ssl, kIoTimeout);
  stream.SetBodyLimit(maxBodyBytes_ + kFramingAllowance);
  CurrentConnection current(stream);
  const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
  // Over plain HTTP the request goes out at once: the setup is waited for
  // before the first answer.
  bool first = ssl == nullptr;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.WaitForRequest(idle, [this] { return is_running(); })) return;
    if (first && latency_.count() > 0) std::this_thread::sleep_for(latency_);
    first = false;
    stream.BeginRequest();
    const bool closeAfter = left == 1 || !is_running();
    bool peerClosed = false;
    if (!process_request(stream, closeAfter, peerClosed, nullptr)) return;
    if (closeAfter || peerClosed || stream.CloseRequested()) return;
  }
}

}  // namespace tplpush::sandbox
