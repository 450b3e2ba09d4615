// One accepted connection, plain or TLS, as the stream the HTTP request
// parser reads from and writes to. It also keeps the request head (request
// line and header lines, exactly as received) of the request being read.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tplpush::sandbox {

class ConnectionStream final : public httplib::Stream {
 public:
  // `ssl` is null for a plain connection; otherwise it is set up on `fd` and
  // its handshake is done. Neither is owned.
  ConnectionStream(int fd, SSL* ssl, std::chrono::milliseconds ioTimeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

  // Waits until the next request starts to arrive. False when the peer
  // closed the connection, nothing came within `idle`, or `keepWaiting`
  // turned false (it is asked about every 100 ms).
  bool WaitForRequest(std::chrono::milliseconds idle, const std::function<bool()>& keepWaiting);

  // Starts recording a new request head; call before each request is parsed.
  void BeginRequest();

  // Caps the bytes a request may carry after its head (body and chunk
  // framing): reading beyond them fails, so no request can make the
  // server take in more than that, whatever its headers claim.
  void SetBodyLimit(std::size_t bytes) { bodyLimit_ = bytes; }

  // Asks the serving loop to close the connection after this response.
  void RequestClose() { closeRequested_ = true; }
  bool CloseRequested() const { return closeRequested_; }

  // The bytes of the current request up to and including the empty line
  // that ends its header lines (at most kMaxHeadBytes).
  const std::string& RequestHead() const { return head_; }

  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;

 private:
  bool HasBufferedData() const;
  bool PollFor(short events, std::chrono::milliseconds timeout) const;
  bool FillBuffer();
  void Record(const char* data, std::size_t size);

  int fd_;
  SSL* ssl_;
  std::chrono::milliseconds ioTimeout_;
  std::array<char, 16 * 1024> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string head_;
  bool headComplete_ = false;
  std::size_t bodyBytes_ = 0;
  std::size_t bodyLimit_ = SIZE_MAX;
  // The head names neither Content-Length nor Transfer-Encoding: the request
  // has no body, and reading one ends at once instead of waiting for more.
  bool noBody_ = false;
  bool closeRequested_ = false;
};

}  // namespace tplpush::sandbox
