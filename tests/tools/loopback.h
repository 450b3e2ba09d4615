// TCP sockets on 127.0.0.1 for the helper-server tests and benchmarks.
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

}  // namespace tplpush::test
