// The relay's HTTP(S) server: one thread, event-driven (Boost.Beast on
// Asio), so an idle or slow connection costs a few kilobytes and no thread.
//
// - A request head must arrive whole within the head deadline, counted from
//   the connection's start (TLS handshake included) or from the end of the
//   previous answer; bytes trickling in do not extend it.
// - Over TLS, a connection holds only the bytes of the client's first
//   record until it is complete (see tls_stream.h). New handshakes are
//   rationed per client address (HandshakeRate): a connection over the rate
//   is parked, unread and unanswered, until its deadline, so that nothing
//   is signed for it and its client cannot come back at once. Handshakes
//   start one at a time, each posted behind what is ready to run, the
//   client addresses taking turns. Handshakes that hold TLS state are
//   limited overall and per client address; at a limit the oldest
//   handshake (of that address, or of all) that has waited on its client
//   for more than a second is closed, and when there is none the new one
//   waits its turn, holding only its first record.
// - Connections waiting to be accepted are taken a batch at a time.
// - A connection waiting for a request holds no read buffer until a byte
//   of it comes; the buffer then grows only as far as the head needs.
// - A request waiting on the platform whose client goes away frees its
//   connection at once.
// - After a wave of closed connections, freed memory goes back to the
//   system (TrimSchedule).
// - One request at a time per connection: pipelined requests are answered
//   in order, at most kMaxRequestsPerConnection per connection.
// - Connections are limited per client address: at the limit, the
//   address's connection idle longest before the first byte of a request
//   makes room, never one in a handshake or with a request under way; when
//   there is none, the new one is closed. Every socket the relay holds
//   (connections, closing ones, platform calls) counts against the overall
//   limit: at it a closing connection makes room first, then the one idle
//   longest, then the one that has trickled its head longest.
// - SIGINT or SIGTERM: stop accepting, close connections that wait for a
//   request, answer the requests in progress and return. A second signal
//   ends at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "tools/relay/access_log.h"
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
  double handshakesPerSecond = 32;  // new handshakes per client address, after a burst of
  double handshakeBurst = 128;
  std::chrono::milliseconds headDeadline{5000};
};

inline constexpr int kMaxRequestsPerConnection = 5;
inline constexpr std::size_t kMaxHeadBytes = 8192;

class RelayServer {
 public:
  // Binds and listens; throws std::runtime_error saying why it cannot.
  // Each answer and closed connection is logged to `log`.
  RelayServer(const ServerSettings& settings, AccessLog& log);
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
