/*
 * Runs TLS over a non-blocking socket through a custom OpenSSL BIO. TlsContext loads the
 * certificate and key and builds a BIO method whose read first replays the bytes gathered before
 * TLS began and then calls recv, and whose write calls send. TlsStream::BeginTls must follow a
 * complete first record. Handshake, Read and Write each make one OpenSSL call and return a Step:
 * done, wanting the socket readable or writable, or an error. The caller waits on the socket as
 * asked and calls again.
 */
#include "tools/relay/tls_stream.h"

#include <openssl/err.h>
#include <sys/socket.h>

#include <boost/asio/ssl/error.hpp>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tplpush::relay {
namespace {

namespace asio = boost::asio;
using ErrorCode = boost::system::error_code;

// The BIO's data is the stream's Source, attached in BeginTls.
TlsStream::Source& SourceOf(BIO* bio) { return *static_cast<TlsStream::Source*>(BIO_get_data(bio)); }

int SocketOf(BIO* bio) {
  TlsStream::Source& source = SourceOf(bio);
  // -1 once the socket is closed, so that a late call reads no other connection.
  return source.socket != nullptr ? source.socket->native_handle() : -1;
}

// EINTR is also treated as "try again".
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int ReadFromSource(BIO* bio, char* out, std::size_t size, std::size_t* read) {
  BIO_clear_retry_flags(bio);
  *read = 0;
  TlsStream::Source& source = SourceOf(bio);
  // The first record's bytes are replayed before any socket read, so OpenSSL sees the hello from
  // its start; they are freed once drained.
  if (source.offset < source.pending.size()) {
    const std::size_t n = std::min(size, source.pending.size() - source.offset);
    std::memcpy(out, source.pending.data() + source.offset, n);
    source.offset += n;
    if (source.offset == source.pending.size()) {
      source.pending = std::string();
      source.offset = 0;
    }
    *read = n;
    return 1;
  }
  const ssize_t n = ::recv(SocketOf(bio), out, size, 0);
  if (n > 0) {
    *read = static_cast<std::size_t>(n);
    return 1;
  }
  // A closed peer (n == 0) or a hard error returns 0 with no retry flag; errno is left for
  // Outcome.
  if (n < 0 && WouldBlock(errno)) BIO_set_retry_read(bio);
  return 0;
}

int WriteToSocket(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
  BIO_clear_retry_flags(bio);
  *written = 0;
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  const ssize_t n = ::send(SocketOf(bio), data, size, MSG_NOSIGNAL);
  if (n > 0) {
    *written = static_cast<std::size_t>(n);
    return 1;
  }
  if (n < 0 && WouldBlock(errno)) BIO_set_retry_write(bio);
  return 0;
}

// Flush succeeds because nothing is buffered here; every other control reports 0.
long SocketControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

}  // namespace

TlsContext::TlsContext(const std::string& certFile, const std::string& keyFile)
    : context_(SSL_CTX_new(TLS_server_method()), SSL_CTX_free),
      socketMethod_(BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "relay socket"), BIO_meth_free) {
  if (!context_ || !socketMethod_) throw std::runtime_error("cannot set up TLS");
  BIO_METHOD* method = socketMethod_.get();
  BIO_meth_set_read_ex(method, ReadFromSource);
  BIO_meth_set_write_ex(method, WriteToSocket);
  BIO_meth_set_ctrl(method, SocketControl);

  SSL_CTX* context = context_.get();
  SSL_CTX_set_options(context, SSL_OP_ALL);
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // Buffers are released while idle, and a partial write is reported, and retrying a write from a
  // different buffer address is allowed.
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ENABLE_PARTIAL_WRITE |
                                SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  const bool usable = SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) == 1 &&
                      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                      SSL_CTX_check_private_key(context) == 1;
  // Leftover queue entries would otherwise be read as the error of a later call.
  ERR_clear_error();
  if (!usable) throw std::runtime_error("the certificate and key cannot be used together");
}

TlsStream::TlsStream(Socket socket) : socket_(std::move(socket)) { source_.socket = &socket_; }

TlsStream::~TlsStream() = default;

bool TlsStream::BeginTls(const TlsContext& context) {
  ErrorCode error;
  socket_.non_blocking(true, error);  // the BIO's reads and writes must not block
  if (error) return false;
  ssl_.reset(SSL_new(context.Context()));
  BIO* bio = BIO_new(context.SocketMethod());
  if (!ssl_ || bio == nullptr) {
    // The BIO is not yet owned by the SSL object, so it is freed here.
    BIO_free(bio);
    ssl_.reset();
    return false;
  }
  BIO_set_data(bio, &source_);
  BIO_set_init(bio, 1);
  // From here the SSL object owns the BIO.
  SSL_set_bio(ssl_.get(), bio, bio);  // one reference, for both directions
  SSL_set_accept_state(ssl_.get());
  // Hands the gathered first record to the source; it should be complete by now.
  source_.pending = first_.Take();
  source_.offset = 0;
  return true;
}

TlsStream::Step TlsStream::Outcome(int ok, std::size_t bytes) {
  if (ok == 1) return Step{Want::kNothing, {}, bytes};
  // errno is saved before SSL_get_error can change it.
  const int saved = errno;
  const int error = SSL_get_error(ssl_.get(), ok);
  Step step;
  switch (error) {
    case SSL_ERROR_WANT_READ:
      step.want = Want::kRead;
      break;
    case SSL_ERROR_WANT_WRITE:
      step.want = Want::kWrite;
      break;
    case SSL_ERROR_ZERO_RETURN:
      step.error = asio::error::eof;
      break;
    case SSL_ERROR_SYSCALL:
      step.error = saved != 0 ? ErrorCode(saved, boost::system::system_category())
                              : ErrorCode(asio::ssl::error::stream_truncated);
      break;
    default: {
      const unsigned long code = ERR_peek_last_error();
      // A code of 0 is mapped to 1 so the step still holds an error.
      step.error = ErrorCode(static_cast<int>(code != 0 ? code : 1), asio::error::get_ssl_category());
      break;
    }
  }
  ERR_clear_error();
  return step;
}

template <typename Call>
TlsStream::Step TlsStream::SslCall(bool nothingToDo, Call call) {
  // A Step with this error and no want is returned before BeginTls has set up TLS.
  if (!ssl_) return Step{Want::kNothing, asio::error::not_connected, 0};
  // A zero-byte read or write makes no OpenSSL call.
  if (nothingToDo) return Step{};
  ERR_clear_error();
  // Both are cleared so Outcome sees only this call's errors.
  errno = 0;
  std::size_t bytes = 0;
  const int ok = call(ssl_.get(), bytes);
  return Outcome(ok, bytes);
}

TlsStream::Step TlsStream::Handshake() {
  return SslCall(false, [](SSL* ssl, std::size_t&) { return SSL_do_handshake(ssl); });
}

TlsStream::Step TlsStream::Read(void* data, std::size_t size) {
  return SslCall(size == 0, [&](SSL* ssl, std::size_t& read) { return SSL_read_ex(ssl, data, size, &read); });
}

TlsStream::Step TlsStream::Write(const void* data, std::size_t size) {
  return SslCall(size == 0,
                 [&](SSL* ssl, std::size_t& written) { return SSL_write_ex(ssl, data, size, &written); });
}

}  // namespace tplpush::relay
