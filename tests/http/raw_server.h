#pragma once
// A plain-TCP HTTP server on 127.0.0.1 for tests that need exact bytes: it
// captures each request's head and body as received and answers with
// whatever bytes a test scripts, including broken answers.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tplpush::test {

struct RawRequest {
  std::string head;  // request line and header lines, each ending in CR LF (blank line not included)
  std::string body;  // Content-Length bytes after the head

  std::string RequestLine() const;
  // The header lines in order, without the request line.
  std::vector<std::string> HeaderLines() const;
  // HeaderLines without the two that HTTP/1.1 itself needs (Host and
  // Content-Length): the lines the client composed.
  std::vector<std::string> ComposedLines() const;
  // The value of the first header named `name` (any case), trimmed; "" if none.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

struct RawReply {
  enum class After {
    kClose,     // close the connection after sending
    kKeepOpen,  // wait for the next request on the same connection
    kHang,      // keep the connection open, send nothing more, until the server stops
  };
  std::string bytes;
  After after = After::kClose;
};

// A "200 OK" answer with `body` and the given header lines.
RawReply Ok(std::string_view body = "ok", std::vector<std::string> headers = {});

// "HTTP/1.1 <status>" with the given header lines, a Content-Length for
// `body` unless `contentLength` overrides it, and the body.
std::string HttpAnswer(std::string_view status, const std::vector<std::string>& headers,
                       std::string_view body, long contentLength = -1);

class RawServer {
 public:
  using Handler = std::function<RawReply(const RawRequest&)>;

  explicit RawServer(Handler handler);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path = "/") const;

  int accepts() const { return accepts_.load(); }
  std::vector<RawRequest> requests() const;
  RawRequest LastRequest() const;

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool ReadRequest(int fd, std::string& pending, RawRequest& request);
  void WaitForStop();

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<int> accepts_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::set<int> clients_;
  std::vector<RawRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace tplpush::test

// The HTTP tests live in tplpush::http: the raw server's names are theirs.
namespace tplpush::http {
using test::HttpAnswer;
using test::Ok;
using test::RawReply;
using test::RawRequest;
using test::RawServer;
}  // namespace tplpush::http
