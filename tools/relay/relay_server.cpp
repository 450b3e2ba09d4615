#include "tools/relay/relay_server.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <csignal>
#include <list>
#include <stdexcept>
#include <unordered_map>

#include "tools/relay/access_log.h"
#include "tools/relay/relay_router.h"
#include "tools/service/failure.h"

namespace tplpush::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

constexpr std::chrono::milliseconds kAcceptRetry{50};
constexpr std::chrono::milliseconds kLingerAfterClose{2000};

// A connection as the server's bookkeeping sees it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Closes the socket; operations under way end with an error.
  virtual void Close() = 0;

  std::string address;
  bool waitingForHead = true;
  bool registered = false;
  std::list<Connection*>::iterator place;
};

}  // namespace

struct RelayServer::Impl {
  explicit Impl(const ServerSettings& s) : settings(s) {}

  void Listen();
  void Accept();
  void OnAccept(const ErrorCode& error, tcp::socket socket);
  bool MakeRoom(const std::string& address);
  void Register(Connection& connection);
  void Unregister(Connection& connection);
  void WaitForSignal();
  void Stop();
  void FinishIfIdle();
  template <class Stream>
  void StartSession(Stream stream, std::string address);

  ServerSettings settings;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  asio::signal_set signals{io, SIGINT, SIGTERM};
  asio::steady_timer acceptRetry{io};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::list<Connection*> connections;  // oldest first
  std::unordered_map<std::string, std::size_t> perAddress;
  RelayService* service = nullptr;
  bool stopping = false;
};

namespace {

bool IsTimeout(const ErrorCode& error) { return error == beast::error::timeout; }

// One client connection: reads a request head, answers it, and again.
template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  Session(RelayServer::Impl& server, Stream stream, std::string clientAddress)
      : server_(server), stream_(std::move(stream)), buffer_(2 * kMaxHeadBytes) {
    address = std::move(clientAddress);
    server_.Register(*this);
  }
  ~Session() override { server_.Unregister(*this); }

  void Start() {
    Lowest().expires_after(server_.settings.headDeadline);
    if constexpr (kTls) {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](const ErrorCode& error) {
                                if (error) return self->Close();
                                self->ReadHead();
                              });
    } else {
      ReadHead();
    }
  }

  void Close() override {
    server_.Unregister(*this);
    ErrorCode ignored;
    Lowest().socket().close(ignored);
  }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

  // The deadline was set before the handshake or after the previous answer.
  void ReadHead() {
    waitingForHead = true;
    parser_.emplace();
    parser_->header_limit(kMaxHeadBytes);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](const ErrorCode& error, std::size_t) { self->OnHead(error); });
  }

  void OnHead(const ErrorCode& error) {
    if (error) {
      const bool partial = buffer_.size() > 0 || parser_->got_some();
      if (IsTimeout(error) && partial) {
        WriteLog(address, "", "closed: request head not complete in time");
      }
      if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        const std::string_view seen(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        return Answer(Unreadable(seen.find("\r\n") == std::string_view::npos ? 414 : 400), false);
      }
      if (error == http::error::bad_content_length) return Answer(Unreadable(413), false);
      if (IsTimeout(error) || error == http::error::end_of_stream || error == asio::error::eof ||
          error == asio::error::operation_aborted || error == asio::error::connection_reset ||
          error == asio::error::bad_descriptor || error == http::error::partial_message ||
          error == asio::ssl::error::stream_truncated) {
        return Close();
      }
      return Answer(Unreadable(400), false);
    }
    waitingForHead = false;
    Lowest().expires_never();
    const auto& request = parser_->get();
    if (request.version() != 10 && request.version() != 11) return Answer(Unreadable(400), false);
    ++served_;
    keepAlive_ = request.keep_alive();
    const bool headOnly = request.method() == http::verb::head;
    const beast::string_view method = request.method_string();
    const beast::string_view target = request.target();
    RequestHead head{{method.data(), method.size()}, {target.data(), target.size()}, !parser_->is_done()};
    Route(*server_.service, head, [self = this->shared_from_this(), headOnly](HttpAnswer answer) {
      self->Answer(std::move(answer), headOnly);
    });
  }

  void Answer(HttpAnswer answer, bool headOnly) {
    waitingForHead = false;
    const bool keepAlive =
        keepAlive_ && !answer.close && !server_.stopping && served_ < kMaxRequestsPerConnection;
    WriteLog(address, answer.appId, answer.outcome);
    response_ = ComposeResponse(answer, keepAlive, headOnly);
    Lowest().expires_after(server_.settings.headDeadline);
    asio::async_write(stream_, asio::buffer(response_),
                      [self = this->shared_from_this(), keepAlive](const ErrorCode& error, std::size_t) {
                        if (error) return self->Close();
                        if (!keepAlive) return self->Linger();
                        self->ReadHead();
                      });
  }

  // Ends the connection without discarding the answer: the sending side is
  // shut, and what the client still sends is read and dropped for a moment,
  // so the kernel does not reset the connection over unread bytes.
  void Linger() {
    server_.Unregister(*this);
    ErrorCode ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    Lowest().expires_after(kLingerAfterClose);
    Drain();
  }

  void Drain() {
    Lowest().async_read_some(asio::buffer(scratch_),
                             [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
                               if (error) return self->Close();
                               self->Drain();
                             });
  }

  RelayServer::Impl& server_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::string response_;
  char scratch_[512];
  int served_ = 0;
  bool keepAlive_ = false;
};

}  // namespace

void RelayServer::Impl::Listen() {
  tcp::resolver resolver(io);
  ErrorCode error;
  const auto endpoints = resolver.resolve(settings.host, std::to_string(settings.port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error || endpoints.empty())
    throw std::runtime_error(tools::ListenFailure(settings.host, settings.port));
  const tcp::endpoint endpoint = endpoints.begin()->endpoint();
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) throw std::runtime_error(tools::ListenFailure(settings.host, settings.port));
}

void RelayServer::Impl::Accept() {
  acceptor.async_accept(
      [this](const ErrorCode& error, tcp::socket socket) { OnAccept(error, std::move(socket)); });
}

void RelayServer::Impl::OnAccept(const ErrorCode& error, tcp::socket socket) {
  if (stopping || error == asio::error::operation_aborted) return;
  if (error) {
    // Out of file descriptors, most likely: try again shortly.
    acceptRetry.expires_after(kAcceptRetry);
    acceptRetry.async_wait([this](const ErrorCode& waited) {
      if (!waited) Accept();
    });
    return;
  }
  ErrorCode ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  const tcp::endpoint peer = socket.remote_endpoint(ignored);
  std::string address = peer.address().to_string();
  if (!MakeRoom(address)) {
    WriteLog(address, "", "closed: too many connections");
    socket.close(ignored);
  } else if (tls) {
    StartSession(beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls),
                 std::move(address));
  } else {
    StartSession(beast::tcp_stream(std::move(socket)), std::move(address));
  }
  Accept();
}

template <class Stream>
void RelayServer::Impl::StartSession(Stream stream, std::string address) {
  std::make_shared<Session<Stream>>(*this, std::move(stream), std::move(address))->Start();
}

bool RelayServer::Impl::MakeRoom(const std::string& address) {
  const auto closeOldestWaiting = [this](const std::string* of) {
    for (Connection* connection : connections) {
      if (connection->waitingForHead && (of == nullptr || connection->address == *of)) {
        connection->Close();
        return true;
      }
    }
    return false;
  };
  const auto count = perAddress.find(address);
  if (count != perAddress.end() && count->second >= settings.maxConnectionsPerAddress &&
      !closeOldestWaiting(&address)) {
    return false;
  }
  return connections.size() < settings.maxConnections || closeOldestWaiting(nullptr);
}

void RelayServer::Impl::Register(Connection& connection) {
  connection.place = connections.insert(connections.end(), &connection);
  connection.registered = true;
  ++perAddress[connection.address];
}

void RelayServer::Impl::Unregister(Connection& connection) {
  if (!connection.registered) return;
  connection.registered = false;
  connections.erase(connection.place);
  const auto count = perAddress.find(connection.address);
  if (count != perAddress.end() && --count->second == 0) perAddress.erase(count);
  FinishIfIdle();
}

void RelayServer::Impl::WaitForSignal() {
  signals.async_wait([this](const ErrorCode& error, int) {
    if (error) return;
    if (stopping) return io.stop();
    WaitForSignal();  // a second signal ends at once
    Stop();
  });
}

void RelayServer::Impl::Stop() {
  stopping = true;
  ErrorCode ignored;
  acceptor.close(ignored);
  acceptRetry.cancel();
  std::vector<Connection*> waiting;
  for (Connection* connection : connections) {
    if (connection->waitingForHead) waiting.push_back(connection);
  }
  for (Connection* connection : waiting) connection->Close();
  FinishIfIdle();
}

void RelayServer::Impl::FinishIfIdle() {
  if (!stopping || !connections.empty() || !work) return;
  work.reset();
  ErrorCode ignored;
  signals.cancel(ignored);
}

RelayServer::RelayServer(const ServerSettings& settings) : impl_(std::make_unique<Impl>(settings)) {
  if (settings.certFile && settings.keyFile) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    asio::ssl::context& context = *impl_->tls;
    context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                        asio::ssl::context::no_tlsv1_1);
    ErrorCode error;
    context.use_certificate_chain_file(*settings.certFile, error);
    if (!error) context.use_private_key_file(*settings.keyFile, asio::ssl::context::pem, error);
    if (error || SSL_CTX_check_private_key(context.native_handle()) != 1) {
      throw std::runtime_error("the certificate and key cannot be used together");
    }
  }
  impl_->Listen();
}

RelayServer::~RelayServer() = default;

int RelayServer::Port() const {
  ErrorCode ignored;
  return impl_->acceptor.local_endpoint(ignored).port();
}

RelayService::Post RelayServer::Poster() {
  return [this](std::function<void()> task) { asio::post(impl_->io, std::move(task)); };
}

void RelayServer::Serve(RelayService& service) {
  impl_->service = &service;
  impl_->work.emplace(impl_->io.get_executor());
  impl_->WaitForSignal();
  impl_->Accept();
  impl_->io.run();
}

}  // namespace tplpush::relay
