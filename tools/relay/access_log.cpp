/*
 * Writes an access log to a descriptor from a dedicated thread, so request handlers only format a
 * line and append it to a byte queue under the mutex. The writer thread swaps out the whole queue
 * and writes it with the lock released. Lines dropped at the byte cap are reported as one summary
 * line once the writer has caught up. The destructor sets stopping_ and joins; the writer drains
 * what is queued but gives up after kFinalWait if the descriptor accepts nothing.
 */
#include "tools/relay/access_log.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace tplpush::relay {
namespace {

// A write of at most this many bytes goes through whole once poll says the
// descriptor takes more (a pipe's atomic write size).
constexpr std::size_t kChunk = 4096;
constexpr int kPollMs = 100;

}  // namespace

std::string LoggedAppId(std::string_view appId) {
  // Only "wx" followed by 16 hex digits is logged as given; anything else becomes "-".
  if (appId.size() != 18 || appId.substr(0, 2) != "wx") return "-";
  for (const char c : appId.substr(2)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "-";
  }
  return std::string(appId);
}

std::string LogLine(std::time_t time, std::string_view clientAddress, std::string_view appId,
                    std::string_view outcome) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char stamp[32];
  // The stamp is 20 characters, well inside the 32-byte buffer.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = stamp;
  line += ' ';
  line += clientAddress.empty() ? std::string_view("-") : clientAddress;
  line += " appid=";
  line += LoggedAppId(appId);
  line += ' ';
  line += outcome;
  line += '\n';
  return line;
}

std::string DroppedLinesOutcome(std::size_t dropped) {
  return "log: " + std::to_string(dropped) + " lines dropped, the log reader did not keep up";
}

AccessLog::AccessLog(int fd) : fd_(fd) {
  // Started in the body, after every member is constructed, because the thread uses mutex_ and
  // queue_ at once.
  writer_ = std::thread([this] { Loop(); });
}

AccessLog::~AccessLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  writer_.join();
}

void AccessLog::Write(std::string_view clientAddress, std::string_view appId, std::string_view outcome) {
  const std::string line = LogLine(std::time(nullptr), clientAddress, appId, outcome);
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // The cap bounds memory when the reader falls behind. A line that would exceed it is counted
    // and dropped, never split.
    if (queue_.size() + line.size() > kMaxQueuedBytes) {
      ++dropped_;
      ++droppedTotal_;
      return;
    }
    // Only the change from empty to non-empty needs a wake: the writer takes the whole queue each
    // time, so a non-empty queue means it has already been woken.
    wake = queue_.empty();
    queue_ += line;
  }
  if (wake) queued_.notify_one();
}

std::size_t AccessLog::DroppedTotal() const {
  std::lock_guard lock(mutex_);
  return droppedTotal_;
}

void AccessLog::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty() || dropped_ > 0; });
    // The summary is queued only once the queue is empty, so it follows every line that was kept
    // before the loss.
    if (queue_.empty() && dropped_ > 0) {
      // Caught up: say what was lost.
      queue_ = LogLine(std::time(nullptr), "", "", DroppedLinesOutcome(dropped_));
      dropped_ = 0;
    }
    if (queue_.empty() && stopping_) return;
    std::string taken;
    // Swapping takes every queued line at once and leaves an empty queue for Write to fill while
    // the write runs.
    taken.swap(queue_);
    lock.unlock();
    const bool written = WriteOut(taken);
    lock.lock();
    if (!written) return;  // stopping, and the reader takes nothing
  }
}

bool AccessLog::WriteOut(const std::string& bytes) {
  std::size_t written = 0;
  auto waited = std::chrono::milliseconds(0);
  while (written < bytes.size()) {
    pollfd ready{fd_, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, kPollMs);
    if (polled == 0) {
      bool stopping = false;
      {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
      }
      // Timeouts count only while stopping; before that, a slow reader is waited for with no
      // limit.
      waited = stopping ? waited + std::chrono::milliseconds(kPollMs) : std::chrono::milliseconds(0);
      if (waited >= kFinalWait) return false;
      continue;
    }
    if (polled < 0 && errno == EINTR) continue;
    // An error ends this batch as if it were written, so the loop goes on and the log is simply
    // lost instead of blocking the writer.
    if (polled < 0 || (ready.revents & (POLLERR | POLLNVAL)) != 0) return true;  // no log to write to
    const std::size_t size = std::min(kChunk, bytes.size() - written);
    const ssize_t n = ::write(fd_, bytes.data() + written, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // a log that cannot be written is given up, serving goes on
    written += static_cast<std::size_t>(n);
    waited = std::chrono::milliseconds(0);
  }
  return true;
}

}  // namespace tplpush::relay
