// The relay's HTTP(S) server: one thread, event-driven (Boost.Beast on
// Asio), so an idle or slow connection costs a few kilobytes and no thread.
//
// - A request head must arrive whole within the head deadline, counted from
//   the connection's start (TLS handshake included) or from the end of the
//   previous answer; bytes trickling in do not extend it.
// - Over TLS, a connection holds only the bytes of the client's first
//   record until it is complete (see tls_stream.h). Handshakes that hold
//   TLS state are limited overall and per client address; at a limit the
//   oldest handshake (of that address, or of all) is closed.
// - After a wave of closed connections, freed memory goes back to the
//   system (TrimSchedule).
// - One request at a time per connection: pipelined requests are answered
//   in order, at most kMaxRequestsPerConnection per connection.
// - Connections are limited overall and per client address. At a limit, the
//   connection that has waited longest for a request head makes room; when
//   every connection has a request in progress, the new one is closed.
// - SIGINT or SIGTERM: stop accepting, close connections that wait for a
//   request, answer the requests in progress and return. A second signal
//   ends at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "tools/relay/relay_service.h"

namespace tplpush::relay {

struct ServerSettings {
  std::string host = "127.0.0.1";
  int port = 8765;                      // 0 picks a free port
  std::optional<std::string> certFile;  // with keyFile: serve HTTPS
  std::optional<std::string> keyFile;
  std::size_t maxConnections = 10000;
  std::size_t maxConnectionsPerAddress = 256;
  std::size_t maxHandshakes = 512;
  std::size_t maxHandshakesPerAddress = 64;
  std::chrono::milliseconds headDeadline{5000};
};

inline constexpr int kMaxRequestsPerConnection = 5;
inline constexpr std::size_t kMaxHeadBytes = 8192;

class RelayServer {
 public:
  // Binds and listens; throws std::runtime_error saying why it cannot.
  explicit RelayServer(const ServerSettings& settings);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  int Port() const;

  // Runs a task on the serving thread; callable from any thread.
  RelayService::Post Poster();

  // Serves on the calling thread until stopped by a signal (see above).
  void Serve(RelayService& service);

  struct Impl;  // the server's state, known only to its source

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tplpush::relay
