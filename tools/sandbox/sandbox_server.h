// The sandbox's HTTP(S) server: cpp-httplib's request parsing and routing
// over connections that this class accepts itself, so that it can
//  - serve TLS with an SSL_CTX it owns,
//  - hand each response observer the request head exactly as received,
//  - add a simulated network delay to every new connection and response.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>

#include "tools/pki/openssl_handles.h"

namespace tplpush::sandbox {

class SandboxServer final : public httplib::Server {
 public:
  // Called before each response is written, with the raw request head
  // (request line and header lines as received, up to the empty line).
  using ResponseObserver =
      std::function<void(const httplib::Request&, const httplib::Response&, const std::string& head)>;

  // `tls` null serves plain HTTP. `latency` is added once for every new
  // connection (its setup: before the TLS handshake, or over plain HTTP
  // before the first response) and once before every response.
  // A request may carry at most `maxBodyBytes` of body (more is answered
  // 413); a connection whose request could not be read whole is closed
  // after the error response.
  SandboxServer(pki::SslCtxPtr tls, std::chrono::milliseconds latency, std::size_t maxBodyBytes);

  void SetResponseObserver(ResponseObserver observer) { observer_ = std::move(observer); }

  // Lets the bound socket hold as many connections not yet accepted as the
  // system allows (the parser's own listen queue holds 5: a burst of new
  // connections beyond that waits a second for the kernel to retry).
  // Call after binding, before listening.
  bool DeepenListenQueue();

 private:
  bool process_and_close_socket(socket_t sock) override;
  void ServeConnection(int fd, SSL* ssl);

  pki::SslCtxPtr tls_;
  std::chrono::milliseconds latency_;
  std::size_t maxBodyBytes_;
  ResponseObserver observer_;
  socket_t listenSocket_ = INVALID_SOCKET;
};

// Closes the connection of the request this thread is serving, so that no
// response reaches the client; the request has been handled all the same.
// Call from a route handler only.
void AbandonCurrentConnection();

// Resets the connection of the request this thread is serving (the peer
// gets an RST, no response). Call from a route handler only.
void ResetCurrentConnection();

}  // namespace tplpush::sandbox
