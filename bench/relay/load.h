// Load for the relay benchmarks: healthy clients that ask for a token in a
// loop over kept-alive connections (plain or TLS), and slow connections that
// send one byte of a request head (or of a TLS hello) at a time, as an
// attacker would.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tplpush::bench {

struct LoadResult {
  std::size_t requests = 0;
  std::size_t errors = 0;         // no reply, or one that is not a 200 with the expected text
  std::vector<double> latencyMs;  // of every answered request
  double seconds = 0;

  double Percentile(double fraction) const;  // of latencyMs; 0 when empty
};

// Runs `clients` threads for `duration`, each sending `request` to
// 127.0.0.1:`port` over a kept-alive connection (a new one whenever the
// server closes it) and checking that each reply is a 200 holding `expect`.
// With `cpu` >= 0 every client thread runs on that CPU. With `tls`, the
// connections are TLS made with that context, and the first request on
// each counts the connection's handshake in its latency.
LoadResult RunClients(int port, const std::string& request, const std::string& expect, int clients,
                      std::chrono::milliseconds duration, int cpu = -1, SSL_CTX* tls = nullptr);

// `requests[i]` sent by client i, for `duration`: several clients, each
// with its own request, as RunClients does for one.
LoadResult RunClientsEach(int port, const std::vector<std::string>& requests, const std::string& expect,
                          std::chrono::milliseconds duration);

// `clients` threads for `duration`, each sending `request` once every
// `interval` over a kept-alive connection (plain, or TLS with `tls`) from
// `source` (a loopback address; "" for the default), as RunClients checks.
LoadResult RunPacedClients(int port, const std::string& request, const std::string& expect, int clients,
                           std::chrono::milliseconds duration, std::chrono::milliseconds interval,
                           SSL_CTX* tls, const std::string& source);

// The request head the slow connections trickle by default.
std::string SlowHead();

// `count` connections, spread over `addresses` loopback addresses from
// 127.0.1.1 on, each sending one more byte of `bytes` (a request head, or a
// TLS hello) every `interval`; a connection the server closes is opened
// again at once.
class SlowConnections {
 public:
  SlowConnections(int port, int count, int addresses, std::chrono::milliseconds interval,
                  std::string bytes = SlowHead());
  ~SlowConnections();
  SlowConnections(const SlowConnections&) = delete;
  SlowConnections& operator=(const SlowConnections&) = delete;

  std::size_t Reopened() const { return reopened_; }
  std::size_t OpenNow() const { return open_; }

 private:
  void Loop();
  int Open(int index);

  int port_;
  std::string bytes_;
  int count_;
  int addresses_;
  std::chrono::milliseconds interval_;
  std::vector<int> fds_;
  std::vector<std::size_t> sent_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> reopened_{0};
  std::atomic<std::size_t> open_{0};
  std::thread thread_;
};

// `count` connections spread like SlowConnections' that each send `bytes`
// at once and then nothing (a whole TLS hello, say), kept open.
class StalledConnections {
 public:
  StalledConnections(int port, int count, int addresses, const std::string& bytes);
  ~StalledConnections();
  StalledConnections(const StalledConnections&) = delete;
  StalledConnections& operator=(const StalledConnections&) = delete;

  // Connections that have an answer (or their end) waiting to be read.
  std::size_t Answered() const;

 private:
  std::vector<int> fds_;
};

// A blocking connection to 127.0.0.1:`port`, from `source` when given
// (receive and send time out after 5 s); -1 on failure.
int OpenConnection(int port, const char* source = nullptr);

// The process's open-file limit raised to its hard maximum; the soft limit in force.
long RaiseDescriptorLimit();

}  // namespace tplpush::bench
