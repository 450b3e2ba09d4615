#include "tools/relay/relay_server.h"

#include <poll.h>

#include <algorithm>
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
#include "tools/relay/handshake_rate.h"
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
constexpr int kAcceptBatch = 64;
constexpr std::chrono::milliseconds kLingerAfterClose{2000};
constexpr std::chrono::milliseconds kTrimCheck{1000};
// A handshake younger than this may be a healthy client's between our
// flight and its answer: no limit closes it.
constexpr std::chrono::milliseconds kHandshakeGrace{1000};
constexpr std::chrono::milliseconds kAdmitCheck{100};
// While a request waits on the platform with more of the client's bytes
// already there, how often the connection is checked for the client's end.
constexpr std::chrono::milliseconds kGoneCheck{250};
// Bytes read at first for a request head; the buffer grows, up to the head
// limit, only while a head keeps coming.
constexpr std::size_t kFirstHeadBytes = 1024;

// A connection as the server's bookkeeping sees it.
class Connection {
 public:
  virtual ~Connection() = default;
  // Closes the socket; operations under way end with an error.
  virtual void Close() = 0;
  // Its handshake was admitted: give it TLS state and begin.
  virtual void StartHandshake() {}
  // Holds the connection unread until its deadline closes it: a client
  // refused a handshake then waits instead of connecting again at once.
  virtual void Park() = 0;

  std::string address;
  bool waitingForHead = true;
  bool registered = false;
  std::list<Connection*>::iterator place;
  bool handshaking = false;  // holds TLS state, handshake not done
  std::list<Connection*>::iterator handshakePlace;
  Clock::time_point handshakeSince;
  bool queued = false;                          // its first record is in, its handshake waits to be admitted
  std::list<Connection*>::iterator queuePlace;  // among its address's
  std::shared_ptr<Connection> queuedOwner;      // keeps it while it waits in the queue
  bool parked = false;
  std::shared_ptr<Connection> parkedOwner;  // keeps it while it is parked
  bool idle = false;                        // waits for a request, not a byte of it come yet
  std::list<Connection*>::iterator idlePlace;
  bool lingering = false;  // answered, closing
  std::list<Connection*>::iterator lingerPlace;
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
  Impl(const ServerSettings& s, AccessLog& l)
      : settings(s), log(l), handshakeRate(s.handshakesPerSecond, s.handshakeBurst) {}

  void Listen();
  void Accept();
  void OnAccept(const ErrorCode& error, tcp::socket socket);
  // A new connection from `peer`: served, or closed when there is no room.
  void Admit(tcp::socket socket);
  bool MakeRoom(const std::string& address);
  // Every socket the relay holds: connections, closing ones, platform calls.
  std::size_t SocketsHeld() const;
  void Register(Connection& connection);
  void Unregister(Connection& connection);
  void SetIdle(Connection& connection, bool idle);
  void Linger(Connection& connection);
  void EndLinger(Connection& connection);
  // A connection whose first record is in asks for its handshake: queued,
  // and started in its address's turn once a limit has room.
  void RequestHandshake(Connection& connection);
  bool HandshakeRoom(const std::string& address);
  bool CloseStalledHandshake(const std::string* of);
  void Dequeue(Connection& connection);
  void AdmitHandshake(Connection& connection);
  // Starts the next waiting handshake that has room, soon: after what is
  // ready to run already.
  void ScheduleAdmit();
  void AdmitOne();
  void ArmAdmitCheck();
  void EndHandshake(Connection& connection);
  void NoteClosed();
  void CheckTrim();
  // Checks again after kTrimCheck while a trim is waiting and the server runs.
  void ArmTrimCheck();
  void WaitForSignal();
  void Stop();
  void FinishIfIdle();
  template <class Stream>
  void StartSession(tcp::socket socket, std::string address, bool park);

  ServerSettings settings;
  AccessLog& log;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  tcp::endpoint peer;  // of the connection being accepted
  std::optional<TlsContext> tls;
  asio::signal_set signals{io, SIGINT, SIGTERM};
  asio::steady_timer acceptRetry{io};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  ConnectionList connections;
  ConnectionList handshakes;
  // Handshakes waiting for room, per client address oldest first; the
  // addresses take turns, so that a few addresses with many handshakes do
  // not hold up the others.
  std::unordered_map<std::string, std::list<Connection*>> handshakeQueue;
  std::list<std::string> handshakeTurns;  // addresses with handshakes waiting, next turn first
  HandshakeRate handshakeRate;
  asio::steady_timer admitTimer{io};
  bool admitTimerSet = false;
  bool admitPosted = false;
  std::list<Connection*> idle;       // by when they became idle, oldest first
  std::list<Connection*> lingering;  // oldest first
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
      : server_(server), stream_(std::move(socket)), deadline_(server.io), buffer_(kFirstHeadBytes) {
    address = std::move(clientAddress);
    server_.Register(*this);
  }
  ~Session() override { server_.Unregister(*this); }

  void Start(bool park) {
    SetDeadline(server_.settings.headDeadline);
    if (park) return Park();
    if constexpr (kTls) {
      // Nothing is read, and nothing kept, before the client sends.
      server_.SetIdle(*this, true);
      Lowest().async_wait(tcp::socket::wait_read, [self = this->shared_from_this()](const ErrorCode& error) {
        self->server_.SetIdle(*self, false);
        if (error) return self->Close();
        self->stream_.AsyncReadFirstRecord([self](const ErrorCode& readError) {
          if (readError) return self->Close();
          self->Handshake();
        });
      });
    } else {
      ReadHead();
    }
  }

  void Close() override {
    const auto keep = this->shared_from_this();  // AbandonWait may drop the last other owner
    AbandonWait();
    server_.Unregister(*this);
    deadline_.cancel();
    ErrorCode ignored;
    Lowest().close(ignored);
  }

  void Park() override {
    parked = true;
    parkedOwner = this->shared_from_this();
  }

  void StartHandshake() override {
    if constexpr (kTls) {
      if (!stream_.BeginTls(*server_.tls)) return Close();
      stream_.AsyncHandshake([self = this->shared_from_this()](const ErrorCode& error, std::size_t) {
        self->server_.EndHandshake(*self);
        if (error) return self->Close();
        self->ReadHead();
      });
    }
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
        if (self->parked) return self->Close();  // nothing under way notices
        ErrorCode ignored;
        self->Lowest().close(ignored);
      }
    });
  }

  void Handshake() {
    if (!registered || !Lowest().is_open()) return Close();  // closed while its record came
    // Refused before anything is signed.
    if (!server_.handshakeRate.Take(address, Clock::now())) return Park();
    queuedOwner = this->shared_from_this();  // released once admitted, if it is queued
    server_.RequestHandshake(*this);
    if (!queued) queuedOwner.reset();
  }

  // Bytes of a request already with us: in the buffer, or decrypted and
  // waiting inside the TLS state.
  bool BytesWaiting() {
    if (buffer_.size() > 0) return true;
    if constexpr (kTls) {
      return stream_.HasPending();
    } else {
      return false;
    }
  }

  // The deadline was set at the start or after the previous answer. While
  // no byte of the head has come, the connection is idle and holds no
  // buffer; then the head is read into a buffer that grows only as it comes.
  void ReadHead() {
    waitingForHead = true;
    if (BytesWaiting()) return ReadHeadBytes();
    server_.SetIdle(*this, true);
    Lowest().async_wait(tcp::socket::wait_read, [self = this->shared_from_this()](const ErrorCode& error) {
      self->server_.SetIdle(*self, false);
      if (error) return self->OnHeadFailed(error);
      self->ReadHeadBytes();
    });
  }

  void ReadHeadBytes() {
    if (!parser_) {
      parser_.emplace();
      parser_->header_limit(kMaxHeadBytes);
    }
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](const ErrorCode& error, std::size_t) { self->OnHead(error); });
  }

  void OnHead(const ErrorCode& error) {
    if (!error) return OnRequest();
    if (error == http::error::buffer_overflow && buffer_.max_size() < 2 * kMaxHeadBytes) {
      // A head longer than the buffer, still coming: more room, up to the limit.
      buffer_.max_size(std::min(2 * buffer_.max_size(), 2 * kMaxHeadBytes));
      return ReadHeadBytes();
    }
    OnHeadFailed(error);
  }

  void OnHeadFailed(const ErrorCode& error) {
    if (timedOut_) {
      if (buffer_.size() > 0 || (parser_ && parser_->got_some())) {
        server_.log.Write(address, "", "closed: request head not complete in time");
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
    head.clientAddress = address;
    routing_ = true;
    const RelayService::Ticket ticket =
        Route(*server_.service, head, [self = this->shared_from_this(), headOnly](HttpAnswer answer) {
          self->ticket_ = 0;
          self->Answer(std::move(answer), headOnly);
        });
    routing_ = false;
    if (ticket != 0 && answered_ != served_) {
      ticket_ = ticket;
      WatchClient();
    }
  }

  // While its request waits on the platform, a client that goes away frees
  // its connection at once; the platform call runs on for the cache.
  void WatchClient() {
    Lowest().async_wait(tcp::socket::wait_read, [self = this->shared_from_this()](const ErrorCode& error) {
      if (self->ticket_ == 0 || !self->registered) return;
      if (error || self->ClientGone()) return self->OnClientGone();
      // More of the client's bytes (a pipelined request): look again shortly.
      self->deadline_.expires_after(kGoneCheck);
      self->deadline_.async_wait([self](const ErrorCode& waited) {
        if (waited || self->ticket_ == 0 || !self->registered) return;
        if (self->ClientGone()) return self->OnClientGone();
        self->WatchClient();
      });
    });
  }

  bool ClientGone() {
    pollfd state{Lowest().native_handle(), POLLRDHUP, 0};
    return ::poll(&state, 1, 0) != 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  void OnClientGone() {
    server_.log.Write(address, "", "closed: client left while its request waited on the platform");
    Close();
  }

  void AbandonWait() {
    if (ticket_ == 0) return;
    const RelayService::Ticket ticket = ticket_;
    ticket_ = 0;
    server_.service->Abandon(ticket);  // drops the callback that holds this session
  }

  void Answer(HttpAnswer answer, bool headOnly) {
    answered_ = served_;
    waitingForHead = false;
    if (!registered) return;
    if (ticket_ != 0 || !routing_) {
      ErrorCode ignored;
      Lowest().cancel(ignored);  // ends the watch for the client's end
      deadline_.cancel();
    }
    const bool keepAlive =
        keepAlive_ && !answer.close && !server_.stopping && served_ < kMaxRequestsPerConnection;
    server_.log.Write(address, answer.appId, answer.outcome);
    response_ = ComposeResponse(answer, keepAlive, headOnly);
    parser_.reset();
    SetDeadline(server_.settings.headDeadline);
    asio::async_write(stream_, asio::buffer(response_),
                      [self = this->shared_from_this(), keepAlive](const ErrorCode& error, std::size_t) {
                        if (error) return self->Close();
                        self->response_ = std::string();
                        if (self->buffer_.size() == 0) {
                          self->buffer_.shrink_to_fit();
                          self->buffer_.max_size(kFirstHeadBytes);
                        }
                        if (!keepAlive) return self->Linger();
                        self->ReadHead();
                      });
  }

  // Ends the connection without discarding the answer: the sending side is
  // shut, and what the client still sends is read and dropped for a moment,
  // so the kernel does not reset the connection over unread bytes.
  void Linger() {
    server_.Linger(*this);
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
  int answered_ = 0;
  RelayService::Ticket ticket_ = 0;  // of the request waiting on the platform
  bool routing_ = false;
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
  if (!error) acceptor.non_blocking(true, error);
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
  Admit(std::move(socket));
  // Connections already waiting are taken at once, a batch at a time: a
  // flood of them must not keep a healthy client in the queue for seconds.
  for (int more = 1; more < kAcceptBatch && !stopping; ++more) {
    ErrorCode failed;
    tcp::socket next(io);
    acceptor.accept(next, peer, failed);  // the acceptor does not block
    if (failed) break;
    Admit(std::move(next));
  }
  Accept();
}

void RelayServer::Impl::Admit(tcp::socket socket) {
  ErrorCode ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  std::string address = peer.address().to_string();
  if (!MakeRoom(address)) {
    log.Write(address, "", "closed: too many connections");
    socket.close(ignored);
  } else if (tls) {
    // One whose handshake would be refused is not even read.
    const bool park = !handshakeRate.Has(address, Clock::now());
    StartSession<TlsStream>(std::move(socket), std::move(address), park);
  } else {
    StartSession<tcp::socket>(std::move(socket), std::move(address), false);
  }
}

template <class Stream>
void RelayServer::Impl::StartSession(tcp::socket socket, std::string address, bool park) {
  std::make_shared<Session<Stream>>(*this, std::move(socket), std::move(address))->Start(park);
}

bool RelayServer::Impl::MakeRoom(const std::string& address) {
  // A connection idle longest before the first byte of a request, of
  // `address` or of any; never one in a handshake or with a request under way.
  const auto closeIdle = [this](const std::string* of) {
    for (Connection* connection : idle) {
      if (of == nullptr || connection->address == *of) {
        connection->Close();
        return true;
      }
    }
    return false;
  };
  if (connections.Of(address) >= settings.maxConnectionsPerAddress && !closeIdle(&address)) return false;
  if (SocketsHeld() < settings.maxConnections) return true;
  if (!lingering.empty()) {
    lingering.front()->Close();
    return true;
  }
  if (closeIdle(nullptr)) return true;
  // Then the one that has waited longest for a request head it trickles in.
  for (Connection* connection : connections.all) {
    if (connection->waitingForHead && !connection->handshaking) {
      connection->Close();
      return true;
    }
  }
  return false;
}

std::size_t RelayServer::Impl::SocketsHeld() const {
  return connections.all.size() + lingering.size() + (service != nullptr ? service->CallsInFlight() : 0);
}

void RelayServer::Impl::Register(Connection& connection) {
  connection.place = connections.Add(connection);
  connection.registered = true;
}

void RelayServer::Impl::Unregister(Connection& connection) {
  EndLinger(connection);
  if (!connection.registered) return;
  connection.registered = false;
  SetIdle(connection, false);
  if (connection.queued) {
    Dequeue(connection);
    connection.queuedOwner.reset();
  }
  connection.parkedOwner.reset();  // the caller holds it still
  EndHandshake(connection);
  connections.Remove(connection, connection.place);
  NoteClosed();
  FinishIfIdle();
}

void RelayServer::Impl::SetIdle(Connection& connection, bool isIdle) {
  if (connection.idle == isIdle || (isIdle && !connection.registered)) return;
  connection.idle = isIdle;
  if (isIdle) {
    connection.idlePlace = idle.insert(idle.end(), &connection);
  } else {
    idle.erase(connection.idlePlace);
  }
}

void RelayServer::Impl::Linger(Connection& connection) {
  Unregister(connection);
  connection.lingering = true;
  connection.lingerPlace = lingering.insert(lingering.end(), &connection);
}

void RelayServer::Impl::EndLinger(Connection& connection) {
  if (!connection.lingering) return;
  connection.lingering = false;
  lingering.erase(connection.lingerPlace);
}

void RelayServer::Impl::RequestHandshake(Connection& connection) {
  std::list<Connection*>& waiting = handshakeQueue[connection.address];
  if (waiting.size() >= settings.maxHandshakesPerAddress) {
    // As many of its address wait already: refused before anything is signed.
    return connection.Park();
  }
  if (waiting.empty()) handshakeTurns.push_back(connection.address);
  connection.queued = true;
  connection.queuePlace = waiting.insert(waiting.end(), &connection);
  ScheduleAdmit();
}

bool RelayServer::Impl::HandshakeRoom(const std::string& address) {
  if (handshakes.Of(address) >= settings.maxHandshakesPerAddress && !CloseStalledHandshake(&address)) {
    return false;
  }
  return handshakes.all.size() < settings.maxHandshakes || CloseStalledHandshake(nullptr);
}

bool RelayServer::Impl::CloseStalledHandshake(const std::string* of) {
  const auto now = Clock::now();
  for (Connection* other : handshakes.all) {
    if (now - other->handshakeSince < kHandshakeGrace) return false;  // the rest are younger
    if (of == nullptr || other->address == *of) {
      other->Close();
      return true;
    }
  }
  return false;
}

void RelayServer::Impl::Dequeue(Connection& connection) {
  connection.queued = false;
  const auto waiting = handshakeQueue.find(connection.address);
  waiting->second.erase(connection.queuePlace);
  if (waiting->second.empty()) {
    handshakeQueue.erase(waiting);
    handshakeTurns.remove(connection.address);
  }
}

void RelayServer::Impl::AdmitHandshake(Connection& connection) {
  connection.handshaking = true;
  connection.handshakeSince = Clock::now();
  connection.handshakePlace = handshakes.Add(connection);
  connection.StartHandshake();
}

void RelayServer::Impl::ScheduleAdmit() {
  if (admitPosted || handshakeTurns.empty()) return;
  admitPosted = true;
  asio::post(io, [this] {
    admitPosted = false;
    AdmitOne();
  });
}

void RelayServer::Impl::AdmitOne() {
  // The addresses take turns: the first whose oldest handshake finds room
  // gets it started. One at a time, each after what the connections already
  // established were ready to do: a flood of handshakes delays their
  // answers by one handshake at most.
  for (std::size_t turns = handshakeTurns.size(); turns > 0 && !handshakeTurns.empty(); --turns) {
    if (handshakes.all.size() >= settings.maxHandshakes && !CloseStalledHandshake(nullptr)) break;
    const std::string address = handshakeTurns.front();
    handshakeTurns.splice(handshakeTurns.end(), handshakeTurns, handshakeTurns.begin());
    if (!HandshakeRoom(address)) continue;
    const auto waiting = handshakeQueue.find(address);
    if (waiting == handshakeQueue.end()) continue;  // closed meanwhile
    Connection& connection = *waiting->second.front();
    const std::shared_ptr<Connection> owner = std::move(connection.queuedOwner);
    Dequeue(connection);
    AdmitHandshake(connection);
    return ScheduleAdmit();
  }
  ArmAdmitCheck();
}

void RelayServer::Impl::ArmAdmitCheck() {
  if (admitTimerSet || handshakeQueue.empty() || stopping) return;
  admitTimerSet = true;
  admitTimer.expires_after(kAdmitCheck);
  admitTimer.async_wait([this](const ErrorCode& error) {
    admitTimerSet = false;
    if (!error) AdmitOne();
  });
}

void RelayServer::Impl::EndHandshake(Connection& connection) {
  if (!connection.handshaking) return;
  connection.handshaking = false;
  handshakes.Remove(connection, connection.handshakePlace);
  ScheduleAdmit();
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
  admitTimer.cancel();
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

RelayServer::RelayServer(const ServerSettings& settings, AccessLog& log)
    : impl_(std::make_unique<Impl>(settings, log)) {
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
