/*
 * Runs a tool as a child process with its stdout on a pipe, turns that output into lines for
 * ReadLine, and learns how the child ended through waitpid in Reap, which Running, Signal and Stop
 * all go through. pid_ is the live child (-1 once reaped). group_ is its process group, kept apart
 * so KillGroup can still reach leftovers after the child is reaped. output_ is the read end of the
 * pipe, and pending_ holds bytes read but not yet returned as a line. Start, destruction and move
 * assignment first stop the current child and kill its group.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

namespace tplpush::test {

ChildProcess::~ChildProcess() {
  Stop();
  // Stop runs first so the child gets SIGTERM and its grace period; only then does SIGKILL go to
  // whatever is left of its group.
  KillGroup();
}

// The moved-from object is left with -1 for pid, group and output, so its destructor stops and
// kills nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(std::exchange(other.group_, -1)),
      output_(std::exchange(other.output_, -1)),
      exitCode_(other.exitCode_),
      pending_(std::move(other.pending_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Stop();
    KillGroup();
    pid_ = std::exchange(other.pid_, -1);
    group_ = std::exchange(other.group_, -1);
    output_ = std::exchange(other.output_, -1);
    exitCode_ = other.exitCode_;
    pending_ = std::move(other.pending_);
  }
  return *this;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stderrFile) {
  Stop();
  KillGroup();
  exitCode_ = -1;
  pending_.clear();
  int pipeFds[2];
  // With O_CLOEXEC the pipe ends do not leak into the exec'd program except as its stdout through
  // dup2, whose copy does not keep the flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  int errorFd = -1;
  if (!stderrFile.empty()) {
    errorFd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errorFd < 0) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      return false;
    }
  }
  // Everything the child needs is prepared before fork: after it, the child
  // only calls async-signal-safe functions.
  std::vector<std::string> argStorage;
  argStorage.push_back(program);
  argStorage.insert(argStorage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into argStorage, which must not change after this loop; argv is the
  // program, then args, then the null that execv needs.
  for (std::string& arg : argStorage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Taken before fork so the child can compare getppid with it.
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, the death signal would never come, so the child
    // checks and exits instead.
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    sigset_t none;
    // A blocked signal mask and an ignored SIGPIPE would carry over through execv, so both are
    // reset to the defaults.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    // Every failure in the child exits with 127, which Stop then reports as the exit code.
    if (::dup2(pipeFds[1], STDOUT_FILENO) < 0) ::_exit(127);
    if (errorFd >= 0 && ::dup2(errorFd, STDERR_FILENO) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // The parent closes its copy of the write end; while any copy stays open, read never returns 0
  // and ReadLine cannot see the output end.
  if (errorFd >= 0) ::close(errorFd);
  if (pid < 0) {
    ::close(pipeFds[0]);
    return false;
  }
  ::setpgid(pid, pid);  // also here, so that it holds before Start returns
  pid_ = pid;
  group_ = pid;
  output_ = pipeFds[0];
  return true;
}

// Returns the first complete line in pending_ if there is one. Otherwise it polls and reads chunks
// of up to 4096 bytes until a line arrives or the deadline passes. For example, with pending_
// "a\r\nb" it returns "a" and keeps "b". At end of output a final unterminated piece is returned
// once, and nullopt after that.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (output_ < 0) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd entry{output_, POLLIN, 0};
    // The poll timeout is recomputed from the time left on each pass, so partial chunks do not
    // stretch the total wait past `timeout`.
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // 0 is end of file; other read errors are treated the same way.
    if (n <= 0) {
      CloseOutput();
      if (pending_.empty()) return std::nullopt;
      return std::exchange(pending_, std::string());
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
}

// With wait false it returns false while the child still runs, because waitpid gives 0. A normal
// exit gives its status, and death by a signal gives 128 + the signal (SIGKILL gives 137). Any
// other waitpid result drops the pid and leaves exitCode_ unchanged.
bool ChildProcess::Reap(bool wait) {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  if (done == pid_) {
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  pid_ = -1;
  return true;
}

// Running can reap the child as a side effect, after which Pid returns -1.
bool ChildProcess::Running() { return pid_ > 0 && !Reap(false); }

void ChildProcess::Signal(int signal) {
  if (Running()) ::kill(pid_, signal);
}

// Polls every 5 ms so that a child which quits on SIGTERM is reaped without waiting out the whole
// grace period. Signals go to the child only, not to its group. exitCode_ survives the reap, so a
// second Stop returns the same code.
int ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ > 0 && !Reap(false)) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!Reap(false) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap(true);
    }
  }
  CloseOutput();
  return exitCode_;
}

void ChildProcess::KillGroup() {
  // A negative pid makes kill signal every process in the group.
  if (group_ > 0) ::kill(-group_, SIGKILL);
  group_ = -1;
}

void ChildProcess::CloseOutput() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

std::string ToolsDir() {
  const char* dir = std::getenv("TPLPUSH_TOOLS_DIR");
  return dir != nullptr ? dir : "";
}

std::string ToolPath(const std::string& name) {
  const std::string dir = ToolsDir();
  return dir.empty() ? name : dir + "/" + name;
}

}  // namespace tplpush::test
