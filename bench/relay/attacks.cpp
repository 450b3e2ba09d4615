/*
 * Generates load against a port on the loopback interface, each generator on its own thread. The
 * thread starts in the constructor, and the destructor sets stop_ and joins it. HelloReplay keeps
 * a fixed set of non-blocking sockets: it sends the hello once a socket is writable, counts the
 * answers, and reopens a socket after an answer, an error or a close. OneShotRequests opens
 * connections at a set rate, sends one request on each and closes it at once. RotatingRequests
 * sends each request on a new connection, reads until the peer closes, and counts the answers
 * whose status line is 429.
 */
#include "bench/relay/attacks.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/relay/load.h"

namespace tplpush::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Closes with a reset, so that thousands of reconnections leave no
// TIME_WAIT behind on this side.
void Abort(int fd) {
  // Turning linger on with a zero timeout makes close() send a reset instead of the normal
  // shutdown.
  const linger now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  ::close(fd);
}

}  // namespace

int StartConnecting(int port, const std::string& source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Binding the given source address, with port 0, lets the system choose the local port while
  // each connection comes from that address.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);  // EINPROGRESS
  // The descriptor is returned while connect may still be in progress. The socket becoming
  // writable signals that the connection completed.
  return fd;
}

HelloReplay::HelloReplay(int port, int sockets, std::vector<std::string> addresses, std::string hello)
    : port_(port),
      addresses_(std::move(addresses)),
      hello_(std::move(hello)),
      fds_(static_cast<std::size_t>(sockets), -1),
      sent_(static_cast<std::size_t>(sockets), false) {
  // Every socket is opened before the thread starts, so the loop never sees a descriptor that has
  // not been set yet.
  for (std::size_t i = 0; i < fds_.size(); ++i) fds_[i] = Open(i);
  thread_ = std::thread([this] { Loop(); });
}

HelloReplay::~HelloReplay() {
  stop_ = true;
  thread_.join();
  for (const int fd : fds_) {
    if (fd >= 0) Abort(fd);
  }
}

int HelloReplay::Open(std::size_t index) {
  sent_[index] = false;
  // Addresses are shared out by index: 5 sockets over 2 addresses use addresses 0, 1, 0, 1, 0.
  return StartConnecting(port_, addresses_[index % addresses_.size()]);
}

void HelloReplay::Loop() {
  std::vector<pollfd> watched(fds_.size());
  char scratch[16384];
  while (!stop_) {
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      // A socket is watched for writing until its hello is sent, and for reading after that.
      watched[i] = pollfd{fds_[i], static_cast<short>(sent_[i] ? POLLIN : POLLOUT), 0};
    }
    // The 100 ms timeout means stop_ is checked at least that often, which bounds how long the
    // destructor waits in join.
    if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      const short events = watched[i].revents;
      if (events == 0) continue;
      // Only a complete send counts. A partial send or an error falls through to the reset and
      // reopen below.
      if (!sent_[i] && (events & (POLLERR | POLLHUP)) == 0) {
        if (::send(fds_[i], hello_.data(), hello_.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(hello_.size())) {
          sent_[i] = true;
          ++hellos_;
          continue;
        }
      } else if (sent_[i] && ::recv(fds_[i], scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
        ++answered_;
      }
      // Answered (a signature spent), closed or refused: again, at once.
      Abort(fds_[i]);
      fds_[i] = Open(i);
    }
  }
}

OneShotRequests::OneShotRequests(int port, int perSecond, std::vector<std::string> addresses,
                                 std::vector<std::string> requests) {
  thread_ = std::thread([this, port, perSecond, addresses = std::move(addresses),
                         requests = std::move(requests)] {
    // For example, perSecond = 200 gives a 5000 µs gap. A value of 0 or less is treated as 1.
    const auto gap = std::chrono::microseconds(1000000 / std::max(perSecond, 1));
    Clock::time_point next = Clock::now();
    for (std::size_t i = 0; !stop_; ++i) {
      // Sleeping until a running schedule means a slow pass does not delay the ones after it.
      // Slots that were missed run back to back.
      std::this_thread::sleep_until(next);
      next += gap;
      const int fd = OpenConnection(port, addresses[i % addresses.size()].c_str());
      if (fd < 0) continue;
      const std::string& request = requests[i % requests.size()];
      if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        ++sent_;
      }
      ::close(fd);  // gone before any answer
    }
  });
}

OneShotRequests::~OneShotRequests() {
  stop_ = true;
  thread_.join();
}

RotatingRequests::RotatingRequests(int port, std::vector<std::string> requests) {
  thread_ = std::thread([this, port, requests = std::move(requests)] {
    char chunk[4096];
    for (std::size_t i = 0; !stop_; ++i) {
      const int fd = OpenConnection(port);
      if (fd < 0) continue;
      const std::string& request = requests[i % requests.size()];
      std::string answer;
      if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        ++sent_;
        // Keeps reading until the peer closes or recv fails, so each request waits for its
        // complete answer before the next one starts.
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, n);
      }
      // rfind at position 0 checks only whether the answer starts with this status line.
      if (answer.rfind("HTTP/1.1 429 ", 0) == 0) ++tooMany_;
      ::close(fd);
    }
  });
}

RotatingRequests::~RotatingRequests() {
  stop_ = true;
  thread_.join();
}

}  // namespace tplpush::bench
