/*
 * Connects to the running window's local socket, writes the encoded hand-over, and waits for the
 * fixed acceptance reply, all under one deadline that every wait shares.
 */
#include "app/hand_over_client.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace tplpush::app {

HandOverResult HandOverToWindow(const std::string& socketPath, const HandOver& handOver,
                                std::chrono::milliseconds time) {
  const QDeadlineTimer deadline(time);
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath));
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
    const QLocalSocket::LocalSocketError error = socket.error();
    // No server or a refused connection means no window listens; any other failure, such as a
    // timeout, counts as no answer.
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
               ? HandOverResult::kNoWindow
               : HandOverResult::kNoAnswer;
  }
  const std::string message = EncodeHandOver(handOver);
  socket.write(message.data(), static_cast<qint64>(message.size()));
  std::string answer;
  // Pending output is flushed before reading. Each read asks only for the reply bytes still
  // missing, so any extra bytes are left unread.
  while (answer.size() < kHandOverTaken.size() && !deadline.hasExpired()) {
    if (socket.bytesToWrite() > 0) {
      if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
      continue;
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      break;
    answer += socket.read(static_cast<qint64>(kHandOverTaken.size() - answer.size())).toStdString();
  }
  socket.abort();
  return answer == kHandOverTaken ? HandOverResult::kTaken : HandOverResult::kNoAnswer;
}

}  // namespace tplpush::app
