// A program run as a child process for the length of a test: its standard
// output is read line by line, and it is stopped (SIGTERM, then SIGKILL)
// when the object goes away. The child is also killed if the thread that
// started it exits. It runs in a process group of its own, and whatever is
// left of that group (processes the child started and left behind) is killed
// when the object goes away or starts another program; Stop alone leaves them,
// so that a test can still see what the child failed to stop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tplpush::test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path) with `args`. Its stdout goes to a pipe that
  // ReadLine reads; its stderr goes to `stderrFile` when given (created or
  // truncated), to the test's stderr otherwise. False when it cannot start.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& stderrFile = {});

  // The next line of the child's stdout without its line break; nullopt
  // when the output ended or no full line came within `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  bool Running();

  // Sends `signal` to the child (no-op when not running).
  void Signal(int signal);

  // Sends SIGTERM, waits up to `grace`, then kills with SIGKILL. Returns
  // the exit code, 128 + the signal number when a signal ended it, or -1
  // when nothing was started.
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

  pid_t Pid() const { return pid_; }

 private:
  bool Reap(bool wait);
  void KillGroup();
  void CloseOutput();

  pid_t pid_ = -1;
  pid_t group_ = -1;
  int output_ = -1;
  int exitCode_ = -1;
  std::string pending_;
};

// The folder holding the tool executables (environment TPLPUSH_TOOLS_DIR),
// and a tool's path in it.
std::string ToolsDir();
std::string ToolPath(const std::string& name);

}  // namespace tplpush::test
