// TCP sockets on 127.0.0.1 for the tests and benchmarks.
#pragma once

#include <string>

namespace tplpush::test {

// A TCP socket connected to 127.0.0.1:`port`, from `sourceAddress` (another
// loopback address such as "127.0.0.2") when given; -1 when it cannot be.
int ConnectToLoopback(int port, const std::string& sourceAddress = {});

// A TCP socket listening on a free port of 127.0.0.1, with room for
// `backlog` connections not yet accepted; -1 when it cannot be. The port
// goes to `port`.
int ListenOnLoopback(int backlog, int& port);

// A socket listening on a free port of 127.0.0.1 for as long as it lives;
// nobody accepts its connections unless the owner does (the kernel completes
// up to `backlog` of them).
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 8) : fd_(ListenOnLoopback(backlog, port_)) {}
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  // 0 when it could not listen.
  int Port() const { return port_; }

 private:
  int port_ = 0;  // before fd_, whose initializer sets it
  int fd_;
};

// A port of 127.0.0.1 that nobody listened on a moment ago.
int FreeLoopbackPort();

}  // namespace tplpush::test
