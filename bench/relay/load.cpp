#include "bench/relay/load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tplpush::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSlowHead =
    "GET /gettoken.asp?APPID=wx0123456789abcdef&APPSECRET=0123456789abcdef0123456789abcdef HTTP/1.1\r\n"
    "Host: relay\r\nUser-Agent: a-very-slow-client/1.0\r\nAccept: */*\r\n\r\n";

int Connect(int port, const char* source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (source != nullptr) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

// One request and its reply on `fd`; false on any failure. `closing` tells
// whether the server said it closes the connection.
bool Exchange(int fd, const std::string& request, const std::string& expect, std::string& buffer,
              bool& closing) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return false;
  buffer.clear();
  char chunk[4096];
  std::size_t headEnd = std::string::npos;
  std::size_t need = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = buffer.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const std::size_t field = buffer.find("Content-Length: ");
        if (field == std::string::npos || field > headEnd) return false;
        need = headEnd + 4 + std::strtoul(buffer.c_str() + field + 16, nullptr, 10);
      }
    }
    if (headEnd != std::string::npos && buffer.size() >= need) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  closing = buffer.find("Connection: close") < headEnd;
  return buffer.rfind("HTTP/1.1 200 ", 0) == 0 && buffer.find(expect, headEnd) != std::string::npos;
}

void PinTo(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace

double LoadResult::Percentile(double fraction) const {
  if (latencyMs.empty()) return 0;
  std::vector<double> sorted = latencyMs;
  const std::size_t index = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * sorted.size()));
  std::nth_element(sorted.begin(), sorted.begin() + index, sorted.end());
  return sorted[index];
}

LoadResult RunClients(int port, const std::string& request, const std::string& expect, int clients,
                      std::chrono::milliseconds duration, int cpu) {
  LoadResult total;
  std::mutex mutex;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + duration;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      PinTo(cpu);
      LoadResult mine;
      std::string buffer;
      int fd = -1;
      while (Clock::now() < end) {
        if (fd < 0) fd = Connect(port, nullptr);
        const Clock::time_point sent = Clock::now();
        bool closing = false;
        const bool ok = fd >= 0 && Exchange(fd, request, expect, buffer, closing);
        ++mine.requests;
        if (ok) {
          mine.latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        } else {
          ++mine.errors;
        }
        if (!ok || closing) {
          if (fd >= 0) ::close(fd);
          fd = -1;
        }
      }
      if (fd >= 0) ::close(fd);
      std::lock_guard lock(mutex);
      total.requests += mine.requests;
      total.errors += mine.errors;
      total.latencyMs.insert(total.latencyMs.end(), mine.latencyMs.begin(), mine.latencyMs.end());
    });
  }
  for (std::thread& thread : threads) thread.join();
  total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return total;
}

SlowConnections::SlowConnections(int port, int count, int addresses, std::chrono::milliseconds interval)
    : port_(port),
      count_(count),
      addresses_(addresses),
      interval_(interval),
      fds_(count, -1),
      sent_(count, 0) {
  for (int i = 0; i < count_; ++i) fds_[i] = Open(i);
  thread_ = std::thread([this] { Loop(); });
}

SlowConnections::~SlowConnections() {
  stop_ = true;
  thread_.join();
  for (const int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

int SlowConnections::Open(int index) {
  const std::string source = "127.0.1." + std::to_string(1 + index % addresses_);
  const int fd = Connect(port_, source.c_str());
  sent_[index] = 0;
  if (fd >= 0 && ::send(fd, kSlowHead, 1, MSG_NOSIGNAL) == 1) sent_[index] = 1;
  if (fd >= 0) ++open_;
  return fd;
}

void SlowConnections::Loop() {
  const std::size_t headLength = std::char_traits<char>::length(kSlowHead);
  Clock::time_point nextByte = Clock::now() + interval_;
  std::vector<pollfd> watched(count_);
  char scratch[512];
  while (!stop_) {
    // Closed connections are opened again at once.
    for (int i = 0; i < count_; ++i) watched[i] = pollfd{fds_[i], POLLIN, 0};
    ::poll(watched.data(), watched.size(), 100);
    for (int i = 0; i < count_; ++i) {
      if (fds_[i] >= 0 && (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
          ::recv(fds_[i], scratch, sizeof scratch, MSG_DONTWAIT) <= 0) {
        ::close(fds_[i]);
        --open_;
        fds_[i] = Open(i);
        ++reopened_;
      } else if (fds_[i] < 0) {
        fds_[i] = Open(i);
      }
    }
    if (Clock::now() < nextByte) continue;
    nextByte += interval_;
    for (int i = 0; i < count_; ++i) {
      if (fds_[i] < 0) continue;
      if (::send(fds_[i], kSlowHead + sent_[i] % headLength, 1, MSG_NOSIGNAL) == 1) ++sent_[i];
    }
  }
}

}  // namespace tplpush::bench
