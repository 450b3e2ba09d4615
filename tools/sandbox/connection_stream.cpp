/*
 * Serves one accepted socket, plain or wrapped in TLS, to httplib's parser through a 16 KiB buffer
 * that FillBuffer refills whenever read has used it up. Until a blank line ends the request head,
 * the bytes read hands out are also copied into head_ by Record. Record then decides from the
 * header names whether a body may follow. After that, read counts body bytes against bodyLimit_.
 * BeginRequest must run before each request is read, or the last request's head and body count
 * carry over.
 */
#include "tools/sandbox/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tplpush::sandbox {
namespace {

// For any family other than IPv4 or IPv6, `ip` becomes empty and `port` is left as it was.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// Whether a header line of `head` is Content-Length or Transfer-Encoding:
// without either, a request has no body (RFC 9112, 6.3).
bool HeadNamesBodyLength(const std::string& head) {
  // Starts at the first CRLF, so the request line is skipped. For "GET / HTTP/1.1\r\nHost:
  // a\r\n\r\n" it checks "host", then finds no colon after the final CRLF and stops.
  for (std::size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
    const std::size_t start = line + 2;
    const std::size_t colon = head.find(':', start);
    if (colon == std::string::npos) break;
    std::string name = head.substr(start, colon - start);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "content-length" || name == "transfer-encoding") return true;
  }
  return false;
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, SSL* ssl, std::chrono::milliseconds ioTimeout)
    : fd_(fd), ssl_(ssl), ioTimeout_(ioTimeout) {}

bool ConnectionStream::HasBufferedData() const {
  // SSL_pending covers bytes OpenSSL has already decrypted, which poll on the socket cannot see.
  return begin_ < end_ || (ssl_ != nullptr && SSL_pending(ssl_) > 0);
}

bool ConnectionStream::PollFor(short events, std::chrono::milliseconds timeout) const {
  pollfd entry{fd_, events, 0};
  for (;;) {
    // On EINTR, poll is retried with the full timeout. A timeout (0) and an error both give false.
    const int n = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool ConnectionStream::is_readable() const { return HasBufferedData() || PollFor(POLLIN, ioTimeout_); }

bool ConnectionStream::is_writable() const { return PollFor(POLLOUT, ioTimeout_); }

bool ConnectionStream::FillBuffer() {
  begin_ = 0;
  end_ = 0;
  if (ssl_ != nullptr) {
    const int n = SSL_read(ssl_, buffer_.data(), static_cast<int>(buffer_.size()));
    if (n <= 0) {
      // A closed peer and an error both end the read. The thread's OpenSSL error queue is cleared
      // so the error does not surface in later OpenSSL calls.
      ERR_clear_error();
      return false;
    }
    end_ = static_cast<std::size_t>(n);
    return true;
  }
  for (;;) {
    // The socket carries a receive timeout, so this cannot block for ever.
    const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed the connection.
    if (n <= 0) return false;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

ssize_t ConnectionStream::read(char* ptr, std::size_t size) {
  if (size == 0) return 0;
  if (headComplete_) {
    // End of stream lets the parser finish a body-less request instead of waiting for bytes that
    // will not come.
    if (noBody_) return 0;
    if (bodyBytes_ >= bodyLimit_) return -1;
    // The clamp keeps bodyBytes_ from passing bodyLimit_, so the first read beyond the limit
    // fails.
    size = std::min(size, bodyLimit_ - bodyBytes_);
  }
  if (begin_ == end_ && !FillBuffer()) return -1;
  const std::size_t n = std::min(size, end_ - begin_);
  std::memcpy(ptr, buffer_.data() + begin_, n);
  if (headComplete_) {
    bodyBytes_ += n;
  } else {
    Record(buffer_.data() + begin_, n);
  }
  begin_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, std::size_t size) {
  if (size == 0) return 0;
  if (ssl_ != nullptr) {
    // SSL_write takes an int length, so larger sizes are clamped; the count written is returned
    // and the caller writes the rest.
    const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    if (n <= 0) {
      ERR_clear_error();
      return -1;
    }
    return n;
  }
  for (;;) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, ip, port);
  }
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, ip, port);
  }
}

bool ConnectionStream::WaitForRequest(std::chrono::milliseconds idle,
                                      const std::function<bool()>& keepWaiting) {
  constexpr std::chrono::milliseconds kSlice(100);
  auto left = idle;
  // The wait runs in slices of at most 100 ms, and keepWaiting is asked before each one. With idle
  // 250 ms the slices are 100, 100 and 50 ms, then the wait gives false.
  while (!HasBufferedData()) {
    if (!keepWaiting() || left <= std::chrono::milliseconds::zero()) return false;
    const auto slice = std::min(left, kSlice);
    left -= slice;
    // FillBuffer gives false when the peer has closed, which ends the wait.
    if (PollFor(POLLIN, slice)) return FillBuffer();
  }
  return true;
}

void ConnectionStream::BeginRequest() {
  // The read buffer is kept, so bytes of a next request that arrived with the last one are not
  // lost. closeRequested_ is not reset.
  head_.clear();
  headComplete_ = false;
  noBody_ = false;
  bodyBytes_ = 0;
}

void ConnectionStream::Record(const char* data, std::size_t size) {
  if (headComplete_) return;
  // Searching from three bytes back finds a terminator split across reads, e.g. "\r\n\r" ending
  // one chunk and "\n" starting the next.
  const std::size_t searchFrom = head_.size() < 3 ? 0 : head_.size() - 3;
  head_.append(data, std::min(size, kMaxHeadBytes - head_.size()));
  const std::size_t end = head_.find("\r\n\r\n", searchFrom);
  if (end != std::string::npos) {
    // Bytes after the blank line are cut off, so head_ holds the head only.
    head_.resize(end + 4);
    headComplete_ = true;
    noBody_ = !HeadNamesBodyLength(head_);
  } else if (head_.size() >= kMaxHeadBytes) {
    // A head that reaches the cap without a blank line counts as complete, with noBody_ left
    // false.
    headComplete_ = true;
  }
}

}  // namespace tplpush::sandbox
