/*
 * Drives one socket from ConnectToLoopback. Send pushes every byte or reports failure, and each
 * read waits with poll before recv, recording a closed peer in peerClosed_. SplitResponses cuts
 * captured bytes back into HTTP responses.
 */
#include "tests/tools/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace tplpush::test {

RawConnection::RawConnection(int port, const std::string& sourceAddress)
    : fd_(ConnectToLoopback(port, sourceAddress)) {}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return fd_ >= 0;
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds quiet) {
  std::string bytes;
  char chunk[4096];
  while (fd_ >= 0) {
    pollfd entry{fd_, POLLIN, 0};
    // The timeout restarts with each chunk, so a trickling peer is read for longer than quiet in
    // total.
    if (::poll(&entry, 1, static_cast<int>(quiet.count())) <= 0) break;
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      peerClosed_ = true;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string RawConnection::ReadSome(std::chrono::milliseconds wait) {
  pollfd entry{fd_, POLLIN, 0};
  if (fd_ < 0 || ::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return {};
  char chunk[4096];
  const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) {
    peerClosed_ = true;
    return {};
  }
  return std::string(chunk, static_cast<std::size_t>(n));
}

bool RawConnection::ClosedByPeer(std::chrono::milliseconds wait) {
  ReadUntilClosed(wait);
  return peerClosed_;
}

std::vector<RawResponse> SplitResponses(const std::string& bytes) {
  std::vector<RawResponse> responses;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    RawResponse response;
    response.head = bytes.substr(at, end + 4 - at);
    std::size_t length = 0;
    const std::size_t field = response.head.find("Content-Length: ");
    if (field != std::string::npos) length = std::strtoul(response.head.c_str() + field + 16, nullptr, 10);
    response.body = bytes.substr(end + 4, length);
    // When the blank line starts at index 30 and Content-Length is 2, the head is bytes 0–33, the
    // body is 34–35 and the next response starts at 36. A truncated body moves at past the end,
    // which ends the loop.
    at = end + 4 + length;
    responses.push_back(std::move(response));
  }
  return responses;
}

}  // namespace tplpush::test
