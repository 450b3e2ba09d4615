/*
 * Drives load against a local server: blocking client connections, plain or TLS, that send one
 * request and read one HTTP reply framed by its Content-Length; client loops on threads of their
 * own whose LoadResults are summed under a mutex; and background sets of connections that trickle
 * bytes or stall. RunClients and RunClientsEach share RunLoops, while RunPacedClients spaces its
 * requests itself. SlowConnections opens every socket in its constructor, then its thread reopens
 * and feeds them until the destructor sets stop_ and joins. Every socket gets 5 s send and receive
 * timeouts, so a silent server yields an error rather than a hang.
 */
#include "bench/relay/load.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "bench/relay/attacks.h"
#include "tests/tools/raw_connection.h"

namespace tplpush::bench {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// A null source becomes an empty string for ConnectToLoopback; with the 5 s timeouts a recv on a
// silent server returns -1 instead of blocking.
int OpenConnection(int port, const char* source) {
  const int fd = test::ConnectToLoopback(port, source != nullptr ? source : "");
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return fd;
}

namespace {

// The blocking variant used by SlowConnections and StalledConnections.
int Connect(int port, const char* source) { return OpenConnection(port, source); }

// The same, giving up after `wait` when the server's queue of connections
// to accept is full (a blocking connect would retry for minutes).
int ConnectWithin(int port, const char* source, std::chrono::milliseconds wait) {
  // The socket comes back with its connect under way; a null source defaults to 127.0.0.1.
  const int fd = StartConnecting(port, source != nullptr ? source : "127.0.0.1");
  if (fd < 0) return -1;
  pollfd connected{fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  // Writable means the connect finished, well or badly, and SO_ERROR tells which; a poll timeout
  // (0) or any error closes the socket and yields -1.
  if (::poll(&connected, 1, static_cast<int>(wait.count())) != 1 ||
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return fd;
}

// A client connection, plain or TLS, blocking.
class ClientConnection {
 public:
  // A null context means plain TCP; the context is not freed here.
  explicit ClientConnection(SSL_CTX* tls) : tls_(tls) {}
  ~ClientConnection() { Close(); }

  bool Open(int port, const char* source = nullptr) {
    fd_ = ConnectWithin(port, source, std::chrono::seconds(5));
    // Plain connections succeed when the socket does; for TLS the whole handshake runs here, so
    // its time falls inside the latency ClientLoop measures.
    if (fd_ < 0 || tls_ == nullptr) return fd_ >= 0;
    ssl_.reset(SSL_new(tls_));
    // With a verifying context the server certificate must name 127.0.0.1.
    if (!ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1 || SSL_set1_host(ssl_.get(), "127.0.0.1") != 1 ||
        SSL_connect(ssl_.get()) != 1) {
      Close();
      return false;
    }
    return true;
  }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    // The SSL object goes before its socket; fd_ = -1 makes a second Close do nothing.
    ssl_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool SendAll(const std::string& bytes) {
    if (ssl_) {
      std::size_t written = 0;
      return SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written) == 1 && written == bytes.size();
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  long Receive(char* data, std::size_t size) {
    if (ssl_) {
      std::size_t read = 0;
      // A TLS close or failure gives -1, a plain close 0; Exchange treats both as failure.
      return SSL_read_ex(ssl_.get(), data, size, &read) == 1 ? static_cast<long>(read) : -1;
    }
    return ::recv(fd_, data, size, 0);
  }

 private:
  SSL_CTX* tls_;
  int fd_ = -1;
  std::unique_ptr<SSL, void (*)(SSL*)> ssl_{nullptr, SSL_free};
};

// One request and its reply; false on any failure. `closing` tells
// whether the server said it closes the connection.
bool Exchange(ClientConnection& connection, const std::string& request, const std::string& expect,
              std::string& buffer, bool& closing) {
  // Reads until the head ends, then until Content-Length body bytes follow it: a head ending at
  // 100 with Content-Length 40 needs 100 + 4 + 40 = 144 bytes.
  if (!connection.SendAll(request)) return false;
  buffer.clear();
  char chunk[4096];
  std::size_t headEnd = std::string::npos;
  std::size_t need = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = buffer.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const std::size_t field = buffer.find("Content-Length: ");
        // A head without Content-Length fails the exchange, so chunked replies count as errors.
        if (field == std::string::npos || field > headEnd) return false;
        need = headEnd + 4 + std::strtoul(buffer.c_str() + field + 16, nullptr, 10);
      }
    }
    if (headEnd != std::string::npos && buffer.size() >= need) break;
    const long n = connection.Receive(chunk, sizeof chunk);
    // The partial bytes stay in buffer; ClientLoop checks buffer.empty() to tell whether anything
    // came back.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  // Only a Connection: close header inside the head counts.
  closing = buffer.find("Connection: close") < headEnd;
  // Needs status 200 at the very start and `expect` somewhere from the head's end on.
  return buffer.rfind("HTTP/1.1 200 ", 0) == 0 && buffer.find(expect, headEnd) != std::string::npos;
}

void PinTo(int cpu) {
  // A negative cpu leaves the thread unpinned; the affinity call's result is ignored.
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// One client's loop until `end`, a request every `interval` (0: one after
// the other), from `source` when given.
LoadResult ClientLoop(int port, const std::string& request, const std::string& expect, Clock::time_point end,
                      SSL_CTX* tls, std::chrono::milliseconds interval = {}, const char* source = nullptr) {
  LoadResult mine;
  std::string buffer;
  ClientConnection connection(tls);
  // next advances by whole intervals from here, so the schedule does not drift with request time;
  // after an overrun sleep_until returns at once until it catches up.
  Clock::time_point next = Clock::now();
  while (Clock::now() < end) {
    if (interval.count() > 0) {
      std::this_thread::sleep_until(next);
      next += interval;
      if (Clock::now() >= end) break;
    }
    // Latency includes the connect and any TLS handshake when no connection is open.
    const Clock::time_point sent = Clock::now();
    const bool reused = connection.IsOpen();
    if (!connection.IsOpen()) connection.Open(port, source);
    bool closing = false;
    buffer.clear();
    bool ok = connection.IsOpen() && Exchange(connection, request, expect, buffer, closing);
    // Only paced clients on a reused connection that got no bytes back retry, once; the retry
    // counts as the same single request.
    if (!ok && reused && interval.count() > 0 && buffer.empty()) {
      // A kept-alive connection the server closed meanwhile: a fresh one,
      // as HTTP clients retry an idempotent request.
      connection.Close();
      ok = connection.Open(port, source) && Exchange(connection, request, expect, buffer, closing);
    }
    // Every attempt counts as a request; latency is kept only for successes.
    ++mine.requests;
    if (ok) {
      mine.latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    } else {
      ++mine.errors;
    }
    // Closing here makes the next pass open a fresh connection.
    if (!ok || closing) connection.Close();
  }
  return mine;
}

void Add(LoadResult& total, const LoadResult& part) {
  total.requests += part.requests;
  total.errors += part.errors;
  total.latencyMs.insert(total.latencyMs.end(), part.latencyMs.begin(), part.latencyMs.end());
}

}  // namespace

std::string SlowHead() {
  return "GET /gettoken.asp?APPID=wx0123456789abcdef&APPSECRET=0123456789abcdef0123456789abcdef HTTP/1.1\r\n"
         "Host: relay\r\nUser-Agent: a-very-slow-client/1.0\r\nAccept: */*\r\n\r\n";
}

double LoadResult::Percentile(double fraction) const {
  if (latencyMs.empty()) return 0;
  std::vector<double> sorted = latencyMs;
  const std::size_t index = std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * sorted.size()));
  std::nth_element(sorted.begin(), sorted.begin() + index, sorted.end());
  return sorted[index];
}

namespace {

// One client loop per request, each on a thread of its own pinned to `cpu`,
// for `duration`; what they did, added up.
LoadResult RunLoops(int port, const std::vector<std::string>& requests, const std::string& expect,
                    std::chrono::milliseconds duration, int cpu, SSL_CTX* tls) {
  LoadResult total;
  std::mutex mutex;
  const Clock::time_point start = Clock::now();
  // One shared end time, so a thread that starts late runs less.
  const Clock::time_point end = start + duration;
  std::vector<std::thread> threads;
  for (const std::string& request : requests) {
    // The request is copied per thread; everything else is captured by reference and stays valid
    // because every thread is joined before RunLoops returns.
    threads.emplace_back([&, request] {
      PinTo(cpu);
      const LoadResult mine = ClientLoop(port, request, expect, end, tls);
      std::lock_guard lock(mutex);
      Add(total, mine);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Measured to the last join, so it covers the slowest thread's final request.
  total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return total;
}

}  // namespace

LoadResult RunClients(int port, const std::string& request, const std::string& expect, int clients,
                      std::chrono::milliseconds duration, int cpu, SSL_CTX* tls) {
  return RunLoops(port, std::vector<std::string>(static_cast<std::size_t>(clients), request), expect,
                  duration, cpu, tls);
}

LoadResult RunClientsEach(int port, const std::vector<std::string>& requests, const std::string& expect,
                          std::chrono::milliseconds duration) {
  // Unpinned and plain.
  return RunLoops(port, requests, expect, duration, -1, nullptr);
}

LoadResult RunPacedClients(int port, const std::string& request, const std::string& expect, int clients,
                           std::chrono::milliseconds duration, std::chrono::milliseconds interval,
                           SSL_CTX* tls, const std::string& source) {
  LoadResult total;
  std::mutex mutex;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + duration;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      // Spread over the interval, as independent clients would be.
      std::this_thread::sleep_for(interval * i / std::max(clients, 1));
      const LoadResult mine =
          ClientLoop(port, request, expect, end, tls, interval, source.empty() ? nullptr : source.c_str());
      std::lock_guard lock(mutex);
      Add(total, mine);
    });
  }
  for (std::thread& thread : threads) thread.join();
  total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return total;
}

SlowConnections::SlowConnections(int port, int count, int addresses, std::chrono::milliseconds interval,
                                 std::string bytes)
    : port_(port),
      bytes_(std::move(bytes)),
      count_(count),
      addresses_(addresses),
      interval_(interval),
      fds_(count, -1),
      sent_(count, 0) {
  // All connections open before the thread starts, each having sent its first byte.
  for (int i = 0; i < count_; ++i) fds_[i] = Open(i);
  thread_ = std::thread([this] { Loop(); });
}

SlowConnections::~SlowConnections() {
  // The loop sees stop_ only between passes, after its poll and pause.
  stop_ = true;
  thread_.join();
  for (const int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

int SlowConnections::Open(int index) {
  const std::string source = "127.0.1." + std::to_string(1 + index % addresses_);
  const int fd = Connect(port_, source.c_str());
  // sent_ is both a byte count and the offset of the next byte to send.
  sent_[index] = 0;
  if (fd >= 0 && ::send(fd, bytes_.data(), 1, MSG_NOSIGNAL) == 1) sent_[index] = 1;
  // open_ counts live connections and is decremented when one is closed for a reopen.
  if (fd >= 0) ++open_;
  return fd;
}

void SlowConnections::Loop() {
  Clock::time_point nextByte = Clock::now() + interval_;
  std::vector<pollfd> watched(count_);
  char scratch[512];
  while (!stop_) {
    // Closed connections are opened again at once, in passes at least 20 ms
    // apart, so that polling thousands of them does not take a CPU.
    const Clock::time_point pass = Clock::now();
    // Negative descriptors are ignored by poll and report no events.
    for (int i = 0; i < count_; ++i) watched[i] = pollfd{fds_[i], POLLIN, 0};
    ::poll(watched.data(), watched.size(), 100);
    for (int i = 0; i < count_; ++i) {
      // Only a recv of 0 or less (the server closed) triggers a reopen; a connection that received
      // data keeps going, its bytes discarded.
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
    std::this_thread::sleep_until(pass + std::chrono::milliseconds(20));
    // nextByte moves one interval per sending pass, so after a long stall the sends catch up one
    // pass at a time.
    if (Clock::now() < nextByte) continue;
    nextByte += interval_;
    for (int i = 0; i < count_; ++i) {
      if (fds_[i] < 0) continue;
      // The modulo wraps: with 100 bytes, sent_ 100 sends the first byte again on the same
      // connection.
      if (::send(fds_[i], bytes_.data() + sent_[i] % bytes_.size(), 1, MSG_NOSIGNAL) == 1) ++sent_[i];
    }
  }
}

// Failed connects are skipped, so fds_ can hold fewer than count; the send's result is not
// checked.
StalledConnections::StalledConnections(int port, int count, int addresses, const std::string& bytes) {
  for (int i = 0; i < count; ++i) {
    const std::string source = "127.0.1." + std::to_string(1 + i % addresses);
    const int fd = Connect(port, source.c_str());
    if (fd < 0) continue;
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    fds_.push_back(fd);
  }
}

StalledConnections::~StalledConnections() {
  for (const int fd : fds_) ::close(fd);
}

// A zero-timeout poll: any event, data, hang-up or error, counts as answered.
std::size_t StalledConnections::Answered() const {
  std::vector<pollfd> watched;
  for (const int fd : fds_) watched.push_back(pollfd{fd, POLLIN, 0});
  ::poll(watched.data(), watched.size(), 0);
  return static_cast<std::size_t>(
      std::count_if(watched.begin(), watched.end(), [](const pollfd& p) { return p.revents != 0; }));
}

long RaiseDescriptorLimit() {
  rlimit limit{};
  // Returns -1 when getrlimit fails or the limit is unlimited; a failing setrlimit keeps the old
  // soft limit.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

}  // namespace tplpush::bench
