// A client TCP connection to 127.0.0.1 driven byte by byte, for tests that
// play slow, pipelining or malformed clients.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/loopback.h"

namespace tplpush::test {

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port`, from `sourceAddress` (another loopback
  // address such as "127.0.0.2") when given.
  explicit RawConnection(int port, const std::string& sourceAddress = {});
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // False when the bytes could not all be sent (the peer closed, say).
  bool Send(const std::string& bytes);
  // The bytes that came within `wait`, once some came ("" when none did).
  std::string ReadSome(std::chrono::milliseconds wait);
  // All bytes until the peer closes, or until nothing came for `quiet`.
  std::string ReadUntilClosed(std::chrono::milliseconds quiet = std::chrono::seconds(10));
  // True when the peer closed (or reset) the connection within `wait`,
  // discarding whatever it sent before; false when it is still open.
  bool ClosedByPeer(std::chrono::milliseconds wait);
  // Whether the peer closed it, as far as the last read saw.
  bool PeerClosed() const { return peerClosed_; }

 private:
  int fd_ = -1;
  bool peerClosed_ = false;
};

// The HTTP responses in `bytes` (each head plus Content-Length bytes of body), in order.
struct RawResponse {
  std::string head;
  std::string body;
};
std::vector<RawResponse> SplitResponses(const std::string& bytes);

}  // namespace tplpush::test
