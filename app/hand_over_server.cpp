/*
 * Accepts local-socket connections and turns each one into a Peer, which checks that the other end
 * is the same user, reads one hand-over message within the allowed time, answers it and then
 * deletes itself. A completed message reaches Take through a callback. Take raises the window at
 * once and queues any file that was named. Deliver runs from the single-shot retry_ timer and
 * passes queued files to the receiver in the order they came. While the receiver reports busy,
 * Deliver rearms the timer for 100 ms and leaves the rest queued. Until Serve sets a receiver with
 * importFile, files only pile up in waiting_.
 */
#include "app/hand_over_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>

#include "app/hand_over_message.h"

namespace tplpush::app {
namespace {

// Whether the peer at the other end of `socket` runs as this process's user.
bool SameUser(const QLocalSocket& socket) {
  // SO_PEERCRED fills in the connecting process's credentials. A failed call or an answer of the
  // wrong size makes this return false, so such a peer is treated as another user.
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
             0 &&
         size == sizeof peer && peer.uid == ::geteuid();
}

// One peer: its bytes read as they come, within its time; it is gone
// (deleteLater) once its message is taken or refused.
class Peer : public QObject {
 public:
  Peer(QObject* server, QLocalSocket* socket, std::chrono::milliseconds time,
       std::function<void(const HandOver&)> taken)
      : QObject(server), socket_(socket), taken_(std::move(taken)) {
    socket_->setParent(this);
    // Qt's read buffer for this socket stops one byte past the longest message the reader accepts;
    // anything that long is already refused.
    socket_->setReadBufferSize(static_cast<qint64>(kHandOverLimit) + 1);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Peer::Drop);
    connect(socket_, &QLocalSocket::readyRead, this, &Peer::Read);
    connect(socket_, &QLocalSocket::disconnected, this, &Peer::Drop);
    connect(socket_, &QLocalSocket::errorOccurred, this, &Peer::Drop);
    // The timer starts before the user check, so every ending of a peer (too slow, wrong user, bad
    // message) goes through Drop.
    timer_.start(time);
    if (!SameUser(*socket_)) {
      Drop();
      return;
    }
    // Reads whatever has already arrived; later bytes come through readyRead.
    Read();
  }

 private:
  void Read() {
    // deleteLater only deletes once the event loop runs, so signals can still arrive after the
    // peer finished; done_ makes them do nothing.
    if (done_) return;
    char bytes[1024];
    for (;;) {
      const qint64 n = socket_->read(bytes, sizeof bytes);
      if (n <= 0) break;
      switch (reader_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)))) {
        case HandOverReader::State::kIncomplete:
          continue;
        case HandOverReader::State::kRefused:
          Drop();
          return;
        case HandOverReader::State::kComplete:
          // done_ is set before disconnectFromServer, so a disconnected signal raised from there
          // finds Drop already a no-op and the answer is not aborted.
          done_ = true;
          timer_.stop();
          socket_->write(kHandOverTaken.data(), static_cast<qint64>(kHandOverTaken.size()));
          socket_->flush();
          socket_->disconnectFromServer();
          deleteLater();
          // The callback runs last, after the answer is written. The peer still exists at this
          // point (deletion is deferred), so the reference to reader_'s message stays valid during
          // the call.
          taken_(reader_.handOver());
          return;
      }
    }
  }
  void Drop() {
    // Timeout, disconnect, error, a refused message and a foreign user all end here, and only the
    // first of them acts.
    if (done_) return;
    done_ = true;
    timer_.stop();
    socket_->abort();
    deleteLater();
  }

  QLocalSocket* socket_;
  std::function<void(const HandOver&)> taken_;
  HandOverReader reader_;
  QTimer timer_;
  bool done_ = false;
};

}  // namespace

HandOverServer::HandOverServer(std::string socketPath, std::chrono::milliseconds peerTime)
    : socketPath_(std::move(socketPath)), peerTime_(peerTime) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.setMaxPendingConnections(8);
  connect(&server_, &QLocalServer::newConnection, this, &HandOverServer::Accept);
  retry_.setSingleShot(true);
  retry_.setInterval(std::chrono::milliseconds(100));
  connect(&retry_, &QTimer::timeout, this, &HandOverServer::Deliver);
}

HandOverServer::~HandOverServer() { server_.close(); }

std::unique_ptr<HandOverServer> HandOverServer::Listen(const std::string& socketPath,
                                                       std::chrono::milliseconds peerTime) {
  std::unique_ptr<HandOverServer> server(new HandOverServer(socketPath, peerTime));
  // A path already in use makes listen fail; the half-built server is then destroyed along with
  // the unique_ptr.
  if (!server->server_.listen(QString::fromStdString(socketPath))) return nullptr;
  return server;
}

void HandOverServer::Serve(Receiver receiver) {
  receiver_ = std::move(receiver);
  // Files that came before wait for the event loop, after the work already
  // queued there (the file the window was started with).
  retry_.start(0);
}

void HandOverServer::Accept() {
  // Each Peer is a child of the server, so peers still open when the server is destroyed go with
  // it, and the lambda's this never outlives them.
  while (QLocalSocket* socket = server_.nextPendingConnection())
    new Peer(this, socket, peerTime_, [this](const HandOver& handOver) { Take(handOver); });
}

void HandOverServer::Take(const HandOver& handOver) {
  // The window comes to the front even when a file is handed over, before the file starts waiting.
  if (receiver_.raise) receiver_.raise();
  if (handOver.file.empty()) return;
  waiting_.push_back(handOver.file);
  // Looked at from the event loop, never from inside the peer's reading.
  retry_.start(0);
}

void HandOverServer::Deliver() {
  // delivering_ stops a nested Deliver (an import that lets events run can fire retry_) from
  // importing files out of order. Without importFile the files stay queued until Serve.
  if (delivering_ || !receiver_.importFile) return;
  delivering_ = true;
  while (!waiting_.empty()) {
    if (receiver_.busy && receiver_.busy()) {
      retry_.start(std::chrono::milliseconds(100));
      break;
    }
    // The file leaves the queue before importFile runs, so a Take during the import appends behind
    // it and no file is imported twice.
    const std::string file = std::move(waiting_.front());
    waiting_.pop_front();
    receiver_.importFile(file);
  }
  delivering_ = false;
}

}  // namespace tplpush::app
