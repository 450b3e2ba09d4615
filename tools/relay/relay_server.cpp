#include "tools/relay/relay_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <list>
#include <stdexcept>
#include <unordered_map>

#include "tools/relay/access_log.h"
#include "tools/relay/memory_trim.h"
#include "tools/relay/relay_router.h"
#include "tools/relay/tls_stream.h"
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
constexpr std::chrono::milliseconds kTrimCheck{1000};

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
  bool handshaking = false;  // holds TLS state, handshake not done
  std::list<Connection*>::iterator handshakePlace;
};

// Connections, oldest first, counted per client address.
struct ConnectionList {
  std::list<Connection*> all;
  std::unordered_map<std::string, std::size_t> perAddress;

  std::list<Connection*>::iterator Add(Connection& connection) {
    ++perAddress[connection.address];
    return all.insert(all.end(), &connection);
  }
  void Remove(Connection& connection, std::list<Connection*>::iterator place) {
    all.erase(place);
    const auto count = perAddress.find(connection.address);
    if (count != perAddress.end() && --count->second == 0) perAddress.erase(count);
  }
  std::size_t Of(const std::string& address) const {
    const auto count = perAddress.find(address);
    return count == perAddress.end() ? 0 : count->second;
  }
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
  void AdmitHandshake(Connection& connection);
  void EndHandshake(Connection& connection);
  void NoteClosed();
  void CheckTrim();
  // Checks again after kTrimCheck while a trim is waiting and the server runs.
  void ArmTrimCheck();
  void WaitForSignal();
  void Stop();
  void FinishIfIdle();
  template <class Stream>
  void StartSession(tcp::socket socket, std::string address);

  ServerSettings settings;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  tcp::endpoint peer;  // of the connection being accepted
  std::optional<TlsContext> tls;
  asio::signal_set signals{io, SIGINT, SIGTERM};
  asio::steady_timer acceptRetry{io};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  ConnectionList connections;
  ConnectionList handshakes;
  TrimSchedule trim;
  asio::steady_timer trimTimer{io};
  bool trimTimerSet = false;
  char drained[512];  // what closing connections still send, discarded
  RelayService* service = nullptr;
  bool stopping = false;
};

namespace {

// Errors that mean the connection is gone or broken: it is closed unanswered.
bool ConnectionEnded(const ErrorCode& error) {
  return error == http::error::end_of_stream || error == asio::error::eof ||
         error == asio::error::operation_aborted || error == asio::error::connection_reset ||
         error == asio::error::bad_descriptor || error == asio::error::broken_pipe ||
         error == http::error::partial_message || error == asio::ssl::error::stream_truncated ||
         error.category() == asio::error::get_ssl_category() ||
         error.category() == boost::system::system_category();
}

// One client connection: (over TLS, the first record and the handshake,)
// then reads a request head, answers it, and again.
template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  Session(RelayServer::Impl& server, tcp::socket socket, std::string clientAddress)
      : server_(server), stream_(std::move(socket)), deadline_(server.io), buffer_(2 * kMaxHeadBytes) {
    address = std::move(clientAddress);
    server_.Register(*this);
  }
  ~Session() override { server_.Unregister(*this); }

  void Start() {
    SetDeadline(server_.settings.headDeadline);
    if constexpr (kTls) {
      stream_.AsyncReadFirstRecord([self = this->shared_from_this()](const ErrorCode& error) {
        if (error) return self->Close();
        self->Handshake();
      });
    } else {
      ReadHead();
    }
  }

  void Close() override {
    server_.Unregister(*this);
    deadline_.cancel();
    ErrorCode ignored;
    Lowest().close(ignored);
  }

 private:
  tcp::socket& Lowest() {
    if constexpr (kTls) {
      return stream_.Lowest();
    } else {
      return stream_;
    }
  }

  // Bytes trickling in do not move the deadline: when it passes, the
  // socket closes and the operation under way ends.
  void SetDeadline(std::chrono::milliseconds after) {
    deadline_.expires_after(after);
    deadline_.async_wait([weak = this->weak_from_this()](const ErrorCode& error) {
      if (error) return;
      if (const auto self = weak.lock()) {
        self->timedOut_ = true;
        ErrorCode ignored;
        self->Lowest().close(ignored);
      }
    });
  }

  void Handshake() {
    if (!registered || !Lowest().is_open()) return Close();  // closed while its record came
    server_.AdmitHandshake(*this);
    if (!stream_.BeginTls(*server_.tls)) return Close();
    stream_.AsyncHandshake([self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
      self->server_.EndHandshake(*self);
      if (error) return self->Close();
      self->ReadHead();
    });
  }

  // The deadline was set at the start or after the previous answer.
  void ReadHead() {
    waitingForHead = true;
    parser_.emplace();
    parser_->header_limit(kMaxHeadBytes);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](const ErrorCode& error, std::size_t) { self->OnHead(error); });
  }

  void OnHead(const ErrorCode& error) {
    if (!error) return OnRequest();
    if (timedOut_) {
      if (buffer_.size() > 0 || parser_->got_some()) {
        WriteLog(address, "", "closed: request head not complete in time");
      }
      return Close();
    }
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
      return Answer(Unreadable(431), false);
    }
    if (error == http::error::body_limit) return Answer(Unreadable(413), false);
    if (error == http::error::bad_version) return OnOtherVersion();
    if (ConnectionEnded(error)) return Close();
    Answer(Unreadable(400), false);
  }

  // The parser reads HTTP/1.0 and 1.1 alone. Another major version is not
  // supported; a higher minor version of 1 is read as 1.1.
  void OnOtherVersion() {
    const auto data = buffer_.data();
    char* head = static_cast<char*>(const_cast<void*>(data.data()));
    const std::string_view seen(head, data.size());
    const int version = RequestLineVersion(seen);
    if (version < 0) return Answer(Unreadable(400), false);
    if (version / 10 != 1) return Answer(Unreadable(505), false);
    head[seen.find("\r\n") - 1] = '1';
    parser_.emplace();
    parser_->header_limit(kMaxHeadBytes);
    ErrorCode error;
    buffer_.consume(parser_->put(buffer_.data(), error));
    if (error || !parser_->is_header_done()) return Answer(Unreadable(400), false);
    OnRequest();
  }

  void OnRequest() {
    waitingForHead = false;
    deadline_.cancel();
    const auto& request = parser_->get();
    ++served_;
    keepAlive_ = request.keep_alive();
    const bool headOnly = request.method() == http::verb::head;
    const beast::string_view method = request.method_string();
    const beast::string_view target = request.target();
    RequestHead head;
    head.method = {method.data(), method.size()};
    head.target = {target.data(), target.size()};
    head.version = static_cast<int>(request.version());
    head.hostFields = static_cast<int>(request.count(http::field::host));
    head.hasBody = !parser_->is_done();
    // Chunked must be the last coding, and HTTP/1.0 has no transfer codings.
    head.bodyUnknown =
        request.count(http::field::transfer_encoding) > 0 && (!parser_->chunked() || request.version() < 11);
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
    SetDeadline(server_.settings.headDeadline);
    asio::async_write(stream_, asio::buffer(response_),
                      [self = this->shared_from_this(), keepAlive](const ErrorCode& error, std::size_t) {
                        if (error) return self->Close();
                        self->response_ = std::string();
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
    Lowest().shutdown(tcp::socket::shutdown_send, ignored);
    SetDeadline(kLingerAfterClose);
    Drain();
  }

  void Drain() {
    Lowest().async_read_some(asio::buffer(server_.drained),
                             [self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
                               if (error) return self->Close();
                               self->Drain();
                             });
  }

  RelayServer::Impl& server_;
  Stream stream_;
  asio::steady_timer deadline_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::string response_;
  int served_ = 0;
  bool keepAlive_ = false;
  bool timedOut_ = false;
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
      peer, [this](const ErrorCode& error, tcp::socket socket) { OnAccept(error, std::move(socket)); });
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
  std::string address = peer.address().to_string();
  if (!MakeRoom(address)) {
    WriteLog(address, "", "closed: too many connections");
    socket.close(ignored);
  } else if (tls) {
    StartSession<TlsStream>(std::move(socket), std::move(address));
  } else {
    StartSession<tcp::socket>(std::move(socket), std::move(address));
  }
  Accept();
}

template <class Stream>
void RelayServer::Impl::StartSession(tcp::socket socket, std::string address) {
  std::make_shared<Session<Stream>>(*this, std::move(socket), std::move(address))->Start();
}

bool RelayServer::Impl::MakeRoom(const std::string& address) {
  const auto closeOldestWaiting = [this](const std::string* of) {
    for (Connection* connection : connections.all) {
      if (connection->waitingForHead && (of == nullptr || connection->address == *of)) {
        connection->Close();
        return true;
      }
    }
    return false;
  };
  if (connections.Of(address) >= settings.maxConnectionsPerAddress && !closeOldestWaiting(&address)) {
    return false;
  }
  return connections.all.size() < settings.maxConnections || closeOldestWaiting(nullptr);
}

void RelayServer::Impl::Register(Connection& connection) {
  connection.place = connections.Add(connection);
  connection.registered = true;
}

void RelayServer::Impl::Unregister(Connection& connection) {
  if (!connection.registered) return;
  connection.registered = false;
  EndHandshake(connection);
  connections.Remove(connection, connection.place);
  NoteClosed();
  FinishIfIdle();
}

void RelayServer::Impl::AdmitHandshake(Connection& connection) {
  const auto closeOldest = [this](const std::string* of) {
    for (Connection* other : handshakes.all) {
      if (of == nullptr || other->address == *of) return other->Close();
    }
  };
  if (handshakes.Of(connection.address) >= settings.maxHandshakesPerAddress) closeOldest(&connection.address);
  if (handshakes.all.size() >= settings.maxHandshakes) closeOldest(nullptr);
  connection.handshakePlace = handshakes.Add(connection);
  connection.handshaking = true;
}

void RelayServer::Impl::EndHandshake(Connection& connection) {
  if (!connection.handshaking) return;
  connection.handshaking = false;
  handshakes.Remove(connection, connection.handshakePlace);
}

void RelayServer::Impl::NoteClosed() {
  trim.Closed(Clock::now());
  if (!trimTimerSet) ArmTrimCheck();
}

void RelayServer::Impl::CheckTrim() {
  const auto now = Clock::now();
  if (trim.Due(now)) {
    TrimMemory();
    trim.Trimmed();
  }
  ArmTrimCheck();
}

void RelayServer::Impl::ArmTrimCheck() {
  if (stopping || !trim.Waiting()) return;
  trimTimerSet = true;
  trimTimer.expires_after(kTrimCheck);
  trimTimer.async_wait([this](const ErrorCode& error) {
    trimTimerSet = false;
    if (!error) CheckTrim();
  });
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
  trimTimer.cancel();
  std::vector<Connection*> waiting;
  for (Connection* connection : connections.all) {
    if (connection->waitingForHead) waiting.push_back(connection);
  }
  for (Connection* connection : waiting) connection->Close();
  FinishIfIdle();
}

void RelayServer::Impl::FinishIfIdle() {
  if (!stopping || !connections.all.empty() || !work) return;
  work.reset();
  trimTimer.cancel();
  ErrorCode ignored;
  signals.cancel(ignored);
}

RelayServer::RelayServer(const ServerSettings& settings) : impl_(std::make_unique<Impl>(settings)) {
  if (settings.certFile && settings.keyFile) impl_->tls.emplace(*settings.certFile, *settings.keyFile);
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
