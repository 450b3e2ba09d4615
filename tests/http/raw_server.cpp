/*
 * A loopback HTTP server for tests. The constructor listens and starts an accept thread, and each
 * accepted socket gets its own worker thread. A worker reads requests one at a time, records each
 * one, and sends the bytes the handler returns. It then closes the connection, waits for another
 * request, or hangs, as the reply's After says. One mutex guards the recorded requests, the set of
 * open client sockets and the worker list. The destructor sets stopping_, shuts down every socket
 * to wake blocked threads, and joins them all. RawRequest's helpers parse the stored head by
 * splitting it on CR LF.
 */
#include "tests/http/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/loopback.h"
#include "text/text_ops.h"

namespace tplpush::test {

// If the head has no CR LF, as in a default RawRequest, find gives npos and the whole head comes
// back.
std::string RawRequest::RequestLine() const { return head.substr(0, head.find("\r\n")); }

std::vector<std::string> RawRequest::ComposedLines() const {
  std::vector<std::string> lines;
  for (const std::string& line : HeaderLines()) {
    if (line.starts_with("Host:") || line.starts_with("Content-Length:")) continue;
    lines.push_back(line);
  }
  return lines;
}

RawReply Ok(std::string_view body, std::vector<std::string> headers) {
  return {HttpAnswer("200 OK", headers, body)};
}

// Each step takes the text between one CR LF and the next. Example: with "GET / HTTP/1.1\r\nA:
// 1\r\n" (22 bytes), the first CR LF is at 14, so the line from 16 to the CR LF at 20 is "A: 1".
// Then start becomes 20, 22 is not below 22, and the loop stops on the head's trailing CR LF.
std::vector<std::string> RawRequest::HeaderLines() const {
  std::vector<std::string> lines;
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    std::size_t end = head.find("\r\n", start + 2);
    lines.push_back(head.substr(start + 2, end - start - 2));
    start = end;
  }
  return lines;
}

// The first match wins, so a repeated header yields only its first value.
std::string RawRequest::Header(std::string_view name) const {
  for (const std::string& line : HeaderLines()) {
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && text::EqualsIgnoreCase(text::TrimText(line.substr(0, colon)), name))
      return text::TrimText(line.substr(colon + 1));
  }
  return std::string();
}

// Unlike Header, this tells a header that is present with an empty value from one that is absent.
bool RawRequest::HasHeader(std::string_view name) const {
  for (const std::string& line : HeaderLines()) {
    std::size_t colon = line.find(':');
    if (colon != std::string::npos && text::EqualsIgnoreCase(text::TrimText(line.substr(0, colon)), name))
      return true;
  }
  return false;
}

// A contentLength of 0 or more overrides the real size, so a test can announce a length the body
// does not match: body "abc" with contentLength 10 announces 10 bytes but sends 3. A
// Content-Length passed in headers is not removed, so it would appear twice.
std::string HttpAnswer(std::string_view status, const std::vector<std::string>& headers,
                       std::string_view body, long contentLength) {
  std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
  for (const std::string& line : headers) out += line + "\r\n";
  out += "Content-Length: " +
         std::to_string(contentLength >= 0 ? contentLength : static_cast<long>(body.size())) + "\r\n\r\n";
  out += body;
  return out;
}

// The thread starts last, so listenFd_ and port_ are set before AcceptLoop reads them. A failed
// listen throws before any thread exists.
RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ListenOnLoopback(16, port_);
  if (listenFd_ < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The order matters. stopping_ is set under the lock so AcceptLoop closes any later socket. Client
// shutdowns wake workers blocked in recv, and the notify wakes workers hanging in WaitForStop. The
// listening shutdown makes accept fail, and the acceptor is joined before the workers because it
// is the only thread that appends to workers_.
RawServer::~RawServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : clients_) shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  shutdown(listenFd_, SHUT_RDWR);
  acceptor_.join();
  for (std::thread& worker : workers_) worker.join();
  close(listenFd_);
}

std::string RawServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RawRequest> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RawRequest RawServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RawRequest{} : requests_.back();
}

void RawServer::AcceptLoop() {
  while (true) {
    int fd = accept(listenFd_, nullptr, nullptr);
    // Any accept error other than EINTR ends the loop; this is how the destructor's shutdown of
    // the listening socket stops it.
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The destructor sets stopping_ under this same lock, so each socket is either in clients_
    // before the destructor shuts them down, or closed here.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(fd);
      return;
    }
    ++accepts_;
    clients_.insert(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

// pending carries bytes beyond one request over to the next call on the same connection. It
// returns false if the peer closes or fails before a full head and body arrive. The head keeps the
// last header's CR LF, and the erase removes everything through the blank line.
bool RawServer::ReadRequest(int fd, std::string& pending, RawRequest& request) {
  char buffer[4096];
  std::size_t headEnd;
  while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
  request.head = pending.substr(0, headEnd + 2);
  pending.erase(0, headEnd + 4);
  std::string length = request.Header("Content-Length");
  std::size_t bodySize = length.empty() ? 0 : std::stoul(length);
  while (pending.size() < bodySize) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
  request.body = pending.substr(0, bodySize);
  pending.erase(0, bodySize);
  return true;
}

// The predicate is checked under the lock, so a notify sent before the wait starts is not missed.
void RawServer::WaitForStop() {
  std::unique_lock lock(mutex_);
  stopped_.wait(lock, [this] { return stopping_.load(); });
}

void RawServer::Serve(int fd) {
  std::string pending;
  while (true) {
    RawRequest request;
    if (!ReadRequest(fd, pending, request)) break;
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the handler runs, so it is visible to LastRequest whatever
      // the handler does.
      requests_.push_back(request);
    }
    RawReply reply = handler_(request);
    std::size_t sent = 0;
    while (sent < reply.bytes.size()) {
      // The loop handles partial sends. MSG_NOSIGNAL keeps a peer that has gone away from raising
      // SIGPIPE; on failure, the rest of the reply is dropped.
      ssize_t put = send(fd, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
    if (reply.after == RawReply::After::kHang) WaitForStop();
    // kClose ends the loop at once, and kHang ends it once the server stops.
    if (reply.after != RawReply::After::kKeepOpen) break;
  }
  // The descriptor leaves clients_ under the lock before it is closed, so the destructor never
  // shuts down a number that has already been closed and reused.
  std::lock_guard lock(mutex_);
  clients_.erase(fd);
  close(fd);
}

}  // namespace tplpush::test
