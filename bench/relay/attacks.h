// Attackers of a relay on a public address, each on a thread of its own:
// replayed TLS hellos, one-shot requests that leave at once, and rotating
// AppSecrets. They count what they did; the benchmarks judge the relay by
// its healthy clients and its memory.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace tplpush::bench {

// `sockets` connections spread over `addresses`, each sending `hello` (a
// fixed ClientHello: no cryptography on this side) and, as soon as the
// relay answers or closes, closing and connecting again.
class HelloReplay {
 public:
  HelloReplay(int port, int sockets, std::vector<std::string> addresses, std::string hello);
  ~HelloReplay();
  HelloReplay(const HelloReplay&) = delete;
  HelloReplay& operator=(const HelloReplay&) = delete;

  std::size_t Hellos() const { return hellos_; }
  std::size_t Answered() const { return answered_; }

 private:
  void Loop();
  int Open(std::size_t index);

  int port_;
  std::vector<std::string> addresses_;
  std::string hello_;
  std::vector<int> fds_;
  std::vector<bool> sent_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> hellos_{0};
  std::atomic<std::size_t> answered_{0};
  std::thread thread_;
};

// `perSecond` connections a second, from `addresses` in turn, each sending
// `requests[i % size]` and closing at once without reading the answer.
class OneShotRequests {
 public:
  OneShotRequests(int port, int perSecond, std::vector<std::string> addresses,
                  std::vector<std::string> requests);
  ~OneShotRequests();
  OneShotRequests(const OneShotRequests&) = delete;
  OneShotRequests& operator=(const OneShotRequests&) = delete;

  std::size_t Sent() const { return sent_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// One client after another asking with `requests` in turn, each on a
// connection of its own, reading the answer: counts the statuses.
class RotatingRequests {
 public:
  RotatingRequests(int port, std::vector<std::string> requests);
  ~RotatingRequests();
  RotatingRequests(const RotatingRequests&) = delete;
  RotatingRequests& operator=(const RotatingRequests&) = delete;

  std::size_t Sent() const { return sent_; }
  std::size_t TooMany() const { return tooMany_; }  // 429

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> tooMany_{0};
  std::thread thread_;
};

// A non-blocking TCP connection to 127.0.0.1:`port` from `source`, under
// way; -1 when no socket could be made.
int StartConnecting(int port, const std::string& source);

}  // namespace tplpush::bench
