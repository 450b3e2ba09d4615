// The relay's log: one line per answered request or closed connection,
//   2026-01-31T08:00:00Z 203.0.113.7 appid=wx0123456789abcdef token from cache
// holding only what the relay has parsed and checked: the time (UTC), the
// client address, the AppId when it has the AppId form (else "-") and the
// outcome. Never a request line, a query, a header or a body.
//
// The serving thread never waits on the log's reader: AccessLog queues
// lines for a writer thread of its own. While the queue is full (a stuck
// journal, a pager nobody scrolls) lines are dropped and counted, and the
// count is written as a line of its own once the writer has caught up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tplpush::relay {

// `appId` when it is "wx" and 16 hexadecimal digits, "-" otherwise.
std::string LoggedAppId(std::string_view appId);

// The log line for `outcome` (which the relay words itself), with its line break.
std::string LogLine(std::time_t time, std::string_view clientAddress, std::string_view appId,
                    std::string_view outcome);

// The outcome of the line that says how many lines were dropped.
std::string DroppedLinesOutcome(std::size_t dropped);

class AccessLog {
 public:
  static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;
  // How long the destructor keeps trying to write what is queued to a reader
  // that takes nothing.
  static constexpr std::chrono::milliseconds kFinalWait{2000};

  // Writes to `fd` (not owned; stderr for the relay) from a thread of its own.
  explicit AccessLog(int fd);
  // Writes what is queued, giving up after kFinalWait without progress.
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Queues LogLine for now; never waits on the reader.
  void Write(std::string_view clientAddress, std::string_view appId, std::string_view outcome);

  // Lines dropped so far because the queue was full.
  std::size_t DroppedTotal() const;

 private:
  void Loop();
  // Writes `bytes` whole; false when the reader took nothing for kFinalWait
  // while stopping.
  bool WriteOut(const std::string& bytes);

  int fd_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::string queue_;        // lines waiting for the writer
  std::size_t dropped_ = 0;  // since the last count was written
  std::size_t droppedTotal_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace tplpush::relay
