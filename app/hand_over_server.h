#pragma once
// The window's end of the hand-over (hand_over_message.h): a local socket
// that later starts of the program on the same settings folder reach. Each
// peer must be the same user and send one whole message within the time
// allowed and within kHandOverLimit bytes; anything else is dropped without
// an answer. A file handed over waits while the window is busy (a handler
// runs: a push, a dialog, a request letting events through) and is imported
// once it is not, in the order the files came; the window comes to the
// front at once.
#include <QLocalServer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/hand_over_message.h"

namespace tplpush::app {

class HandOverServer : public QObject {
 public:
  struct Receiver {
    std::function<void()> raise;
    std::function<void(const std::string& file)> importFile;
    // True while a file handed over must wait.
    std::function<bool()> busy;
  };

  // Listens at `socketPath` (nothing may be there: see
  // QLocalServer::removeServer); nullptr when that cannot be done. A peer
  // gets `peerTime` for its whole message.
  static std::unique_ptr<HandOverServer> Listen(const std::string& socketPath,
                                                std::chrono::milliseconds peerTime = std::chrono::seconds(5));
  ~HandOverServer() override;

  // From here on the messages reach `receiver`; the files taken before
  // wait for it.
  void Serve(Receiver receiver);

  // The files taken and not yet imported.
  std::size_t Waiting() const { return waiting_.size(); }
  const std::string& SocketPath() const { return socketPath_; }

 private:
  HandOverServer(std::string socketPath, std::chrono::milliseconds peerTime);
  void Accept();
  void Take(const HandOver& handOver);
  void Deliver();

  std::string socketPath_;
  std::chrono::milliseconds peerTime_;
  QLocalServer server_;
  Receiver receiver_;
  std::deque<std::string> waiting_;
  QTimer retry_;  // looks again whether the window is still busy
  bool delivering_ = false;
};

}  // namespace tplpush::app
