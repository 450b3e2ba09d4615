// The relay's TLS: OpenSSL straight on the connection's socket, driven by
// Asio's readiness waits, so that a connection holds no more than it needs
// at each stage:
// - until the client's first record (its hello) is complete, only the bytes
//   it sent (TlsFirstRecord);
// - during the handshake, OpenSSL's state, with its buffers released while
//   nothing is pending;
// - afterwards, the session's keys and, while a record is under way, one
//   record buffer.
// TlsStream is an Asio stream (async_read_some, async_write_some) for
// Beast's HTTP reads and Asio's writes. One read or write at a time.
#pragma once

#include <openssl/ssl.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/system/error_code.hpp>
#include <memory>
#include <string>
#include <utility>

#include "tools/relay/tls_first_record.h"

namespace tplpush::relay {

// The server's TLS settings: the certificate chain and key, TLS 1.2 and
// later, buffers released while idle, and no session cache in memory
// (clients resume with session tickets).
class TlsContext {
 public:
  // Throws std::runtime_error when the files cannot be used.
  TlsContext(const std::string& certFile, const std::string& keyFile);

  SSL_CTX* Context() const { return context_.get(); }
  const BIO_METHOD* SocketMethod() const { return socketMethod_.get(); }

 private:
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context_;
  std::unique_ptr<BIO_METHOD, void (*)(BIO_METHOD*)> socketMethod_;  // the first record, then the socket
};

class TlsStream {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  using executor_type = Socket::executor_type;
  using ErrorCode = boost::system::error_code;

  explicit TlsStream(Socket socket);
  ~TlsStream();
  TlsStream(TlsStream&&) = delete;

  executor_type get_executor() { return socket_.get_executor(); }
  Socket& Lowest() { return socket_; }

  // Reads the client's first record; `handler(ErrorCode)`. An error when the
  // connection ends first or the bytes are not a TLS handshake record.
  template <class Handler>
  void AsyncReadFirstRecord(Handler handler);

  // Gives the connection its TLS state; the first record is read again
  // from memory. False when OpenSSL cannot make it.
  bool BeginTls(const TlsContext& context);

  // Whether bytes the client sent already wait inside the TLS state, so
  // that a read would not wait for the socket.
  bool HasPending() const { return ssl_ && SSL_has_pending(ssl_.get()) == 1; }

  // The server's side of the handshake; `handler(ErrorCode, std::size_t)`.
  template <class Handler>
  void AsyncHandshake(Handler handler);

  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token);
  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token);

  // What the socket BIO reads from: the first record, then the socket.
  struct Source {
    Socket* socket = nullptr;
    std::string pending;
    std::size_t offset = 0;
  };

 private:
  enum class Want { kNothing, kRead, kWrite };
  struct Step {
    Want want = Want::kNothing;
    ErrorCode error;
    std::size_t bytes = 0;
  };

  // Runs `attempt` (an OpenSSL call) until it needs no more waiting for
  // the socket, then calls `handler(error, bytes)`, never from within the call.
  template <class Attempt, class Handler>
  class Op;
  // async_read_some and async_write_some: `transfer` (Read or Write) of the
  // first non-empty buffer of `buffers`, as an Op.
  template <class Buffer, class Token, class Buffers, class Data>
  auto AsyncSome(const Buffers& buffers, Token&& token, Step (TlsStream::*transfer)(Data, std::size_t));

  Step Handshake();
  Step Read(void* data, std::size_t size);
  Step Write(const void* data, std::size_t size);
  Step Outcome(int ok, std::size_t bytes);
  // One OpenSSL call, `call(ssl, bytes)`, with the error queue cleared
  // first; nothing at all when `nothingToDo`.
  template <typename Call>
  Step SslCall(bool nothingToDo, Call call);

  template <class Handler>
  class FirstRecordOp;

  Socket socket_;
  TlsFirstRecord first_;
  Source source_;  // outlives ssl_, whose BIO points at it
  std::unique_ptr<SSL, void (*)(SSL*)> ssl_{nullptr, SSL_free};
};

template <class Attempt, class Handler>
class TlsStream::Op {
 public:
  Op(TlsStream& stream, Attempt attempt, Handler handler)
      : stream_(&stream), attempt_(std::move(attempt)), handler_(std::move(handler)) {}

  void operator()(ErrorCode error = {}) {
    std::size_t bytes = 0;
    if (!error && !stream_->socket_.is_open()) error = boost::asio::error::operation_aborted;
    if (!error) {
      const Step step = attempt_();
      if (step.want != Want::kNothing) {
        waited_ = true;
        stream_->socket_.async_wait(step.want == Want::kRead ? Socket::wait_read : Socket::wait_write,
                                    std::move(*this));
        return;
      }
      error = step.error;
      bytes = step.bytes;
    }
    if (!waited_) {
      boost::asio::post(stream_->get_executor(),
                        boost::beast::bind_front_handler(std::move(handler_), error, bytes));
      return;
    }
    handler_(error, bytes);
  }

 private:
  TlsStream* stream_;
  Attempt attempt_;
  Handler handler_;
  bool waited_ = false;
};

template <class Handler>
class TlsStream::FirstRecordOp {
 public:
  FirstRecordOp(TlsStream& stream, Handler handler) : stream_(&stream), handler_(std::move(handler)) {}

  void operator()(ErrorCode error = {}, std::size_t read = 0) {
    TlsFirstRecord& record = stream_->first_;
    if (!error) {
      record.Commit(read);
      if (record.NotTls()) error = boost::asio::error::invalid_argument;
    }
    if (error || record.Complete()) return handler_(error);
    std::size_t size = 0;
    char* space = record.Space(size);
    stream_->socket_.async_read_some(boost::asio::buffer(space, size), std::move(*this));
  }

 private:
  TlsStream* stream_;
  Handler handler_;
};

template <class Handler>
void TlsStream::AsyncReadFirstRecord(Handler handler) {
  // Started with nothing read; it reads before it calls back.
  FirstRecordOp<Handler>(*this, std::move(handler))();
}

template <class Handler>
void TlsStream::AsyncHandshake(Handler handler) {
  auto attempt = [this] { return Handshake(); };
  Op<decltype(attempt), Handler>(*this, attempt, std::move(handler))();
}

namespace detail {

// The first buffer of a sequence that is not empty (an empty one if none is).
template <class Buffer, class Buffers>
Buffer FirstNonEmpty(const Buffers& buffers) {
  Buffer first;
  for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
       ++it) {
    first = Buffer(*it);
    if (first.size() > 0) break;
  }
  return first;
}

}  // namespace detail

template <class Buffer, class Token, class Buffers, class Data>
auto TlsStream::AsyncSome(const Buffers& buffers, Token&& token,
                          Step (TlsStream::*transfer)(Data, std::size_t)) {
  return boost::asio::async_initiate<Token, void(ErrorCode, std::size_t)>(
      [this, transfer](auto handler, Buffer buffer) {
        auto attempt = [this, transfer, buffer] { return (this->*transfer)(buffer.data(), buffer.size()); };
        Op<decltype(attempt), decltype(handler)>(*this, attempt, std::move(handler))();
      },
      token, detail::FirstNonEmpty<Buffer>(buffers));
}

template <class MutableBuffers, class Token>
auto TlsStream::async_read_some(const MutableBuffers& buffers, Token&& token) {
  return AsyncSome<boost::asio::mutable_buffer, Token>(buffers, std::forward<Token>(token), &TlsStream::Read);
}

template <class ConstBuffers, class Token>
auto TlsStream::async_write_some(const ConstBuffers& buffers, Token&& token) {
  return AsyncSome<boost::asio::const_buffer, Token>(buffers, std::forward<Token>(token), &TlsStream::Write);
}

}  // namespace tplpush::relay
