// The floor for the relay's throughput: the same server library (Boost.Beast
// on Asio, one thread) and the same connection rules (whole-head deadline,
// at most five requests per connection), answering every request with one
// fixed reply and nothing else: no routing, no cache, no log.
//
//   bench_relay_floor --listen 127.0.0.1:0 --body '{"access_token":"..."}'
// prints "listening on http://127.0.0.1:PORT" and serves until SIGTERM.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// served_ reaches 5 on the fifth request, so ++served_ < 5 keeps requests 1 to 4 alive and answers
// the fifth with the closing reply.
constexpr int kMaxRequests = 5;
// Reset by each Read, so a client trickling a head is cut off 5 s after the read began, however
// many bytes arrive.
constexpr std::chrono::seconds kHeadDeadline{5};

// Both replies are built once in main; a 13-byte body gives Content-Length: 13.
std::string Response(const std::string& body, bool keepAlive) {
  return std::string("HTTP/1.1 200 OK\r\n") + (keepAlive ? "" : "Connection: close\r\n") +
         "Content-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/json; encoding=utf-8\r\n" +
         (keepAlive ? "Keep-Alive: timeout=5, max=5\r\n" : "") + "\r\n" + body;
}

// Each pending handler holds a shared_ptr to its Session; once a handler returns without starting
// another operation, the last reference goes and the socket closes.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::string& keep, const std::string& close)
      : stream_(std::move(socket)), keep_(keep), close_(close) {}

  void Read() {
    stream_.expires_after(kHeadDeadline);
    // A fresh parser per request, while buffer_ persists so bytes already read past this head are
    // kept.
    parser_.emplace();
    http::async_read_header(
        stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
          // An error or the deadline ends the session.
          if (error) return;
          const bool keepAlive = self->parser_->get().keep_alive() && ++self->served_ < kMaxRequests;
          asio::async_write(self->stream_, asio::buffer(keepAlive ? self->keep_ : self->close_),
                            [self, keepAlive](beast::error_code written, std::size_t) {
                              if (written) return;
                              if (keepAlive) return self->Read();
                              beast::error_code ignored;
                              // Shutting the send side lets the client see end of stream after the
                              // reply; the socket closes when self is released.
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                            });
        });
  }

 private:
  beast::tcp_stream stream_;
  // The argument is the buffer's maximum size, so a head over 16384 bytes fails the read.
  beast::flat_buffer buffer_{16384};
  std::optional<http::request_parser<http::empty_body>> parser_;
  // Both refer to strings owned by main, which outlive io.run().
  const std::string& keep_;
  const std::string& close_;
  int served_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:0";
  std::string body = R"({"errcode":0})";
  // Flags come in pairs; unknown flags and a trailing lone argument are ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--listen") listen = argv[i + 1];
    if (arg == "--body") body = argv[i + 1];
  }
  const std::size_t colon = listen.rfind(':');
  const std::string keep = Response(body, true);
  const std::string close = Response(body, false);

  // One thread runs every handler, so sessions share state without locks.
  asio::io_context io{1};
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address(listen.substr(0, colon)),
                                           static_cast<unsigned short>(std::stoi(listen.substr(colon + 1)))));
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](beast::error_code, int) { io.stop(); });
  // The accept re-arms itself after every completion, errors included, keeping one accept pending.
  std::function<void()> accept = [&] {
    acceptor.async_accept([&](beast::error_code error, tcp::socket socket) {
      if (!error) {
        socket.set_option(tcp::no_delay(true));
        std::make_shared<Session>(std::move(socket), keep, close)->Read();
      }
      accept();
    });
  };
  accept();
  // The parent reads the number after the last colon.
  std::cout << "listening on http://127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
  io.run();
  return 0;
}
