// The listening address, the announced URL and the failure reports that the
// relay and the sandbox share, alone and through both programs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"
#include "tools/service/failure.h"
#include "tools/service/host_port.h"
#include "tools/service/service_url.h"

namespace tplpush {
namespace {

using test::ChildProcess;
using test::TempDir;
using test::ToolPath;

// A port must be plain decimal digits in 0..65535, so signs, spaces, trailing text and overflowing
// values are refused. Brackets around an IPv6 host are optional, and an empty host or empty port
// is refused.
TEST(ListenAddress, SplitsHostAndPortAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:8765", true, "127.0.0.1", 8765},
      {"localhost:0", true, "localhost", 0},
      {"0.0.0.0:65535", true, "0.0.0.0", 65535},
      {"[::1]:443", true, "::1", 443},
      {"::1:443", true, "::1", 443},  // the last colon ends the host
      {"[]:80", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {":8765", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:-1", false, "", 0},
      {"127.0.0.1:+80", false, "", 0},
      {"127.0.0.1:80x", false, "", 0},
      {"127.0.0.1: 80", false, "", 0},
      {"127.0.0.1:99999999999", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host;
    // The -1 start value means a successful split must write the port itself. Host and port are
    // compared only when the split is expected to succeed.
    int port = -1;
    EXPECT_EQ(tools::SplitHostPort(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

// Any host containing a colon, including one with a "%" zone suffix, is bracketed so the port
// stays separable. The tls flag picks https over http.
TEST(ServiceUrl, BracketsIpv6AndNamesTheScheme) {
  struct Case {
    const char* host;
    int port;
    bool tls;
    const char* url;
  };
  const Case cases[] = {
      {"127.0.0.1", 8765, false, "http://127.0.0.1:8765"},
      {"localhost", 443, true, "https://localhost:443"},
      {"::1", 8766, true, "https://[::1]:8766"},
      {"fe80::1%lo", 1, false, "http://[fe80::1%lo]:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::ServiceUrl(c.host, c.port, c.tls), c.url);

  std::ostringstream out;
  // The announcement is the single line the tests read back from a program's standard output.
  tools::AnnounceListening(out, "http://127.0.0.1:1");
  EXPECT_EQ(out.str(), "listening on http://127.0.0.1:1\n");
  EXPECT_EQ(tools::ListenFailure("::1", 80), "cannot listen on ::1:80");
}

// A socket listening on a free port of 127.0.0.1, closed on the way out.
using OccupiedPort = test::LoopbackListener;

// An exitCode of -1 and empty strings mean the child process never started.
struct ToolRun {
  int exitCode = -1;
  std::string firstLine;
  std::string errors;
};

// Starts the program with its standard error sent to stderr.txt in the folder. It reads the first
// output line, with an empty string if none arrives, stops the child, and then returns the file's
// whole contents as the errors.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const TempDir& folder) {
  ToolRun run;
  ChildProcess child;
  if (!child.Start(ToolPath(program), args, folder.Path("stderr.txt"))) return run;
  run.firstLine = child.ReadLine().value_or("");
  run.exitCode = child.Stop();
  std::ifstream errors(folder.Path("stderr.txt"));
  run.errors.assign(std::istreambuf_iterator<char>(errors), {});
  return run;
}

// Both programs announce, refuse and fail in the same words.
TEST(HelperServers, AnnounceAndReportAlike) {
  // The listener holds this port open for the whole test, so binding to it must fail.
  OccupiedPort occupied;
  ASSERT_NE(occupied.Port(), 0);
  const std::string busy = std::to_string(occupied.Port());
  TempDir folder;
  for (const std::string program : {"tplpush-relay", "tplpush-sandbox"}) {
    SCOPED_TRACE(program);
    ToolRun run = RunTool(program, {"--listen", "127.0.0.1:" + busy}, folder);
    // A listen failure exits with 1, announces nothing and prints one line prefixed with the
    // program name.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.firstLine, "");
    EXPECT_EQ(run.errors, program + ": cannot listen on 127.0.0.1:" + busy + "\n");

    run = RunTool(program, {"--listen", "127.0.0.1"}, folder);
    // A malformed address is a usage error, so it exits with 2 and prints a line pointing at
    // --help.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors,
              program + ": --listen wants HOST:PORT, not \"127.0.0.1\"\nTry " + program + " --help\n");

    // Port 0 lets the system choose a free port. The announced URL reveals it, and it must be
    // nonzero and differ from the occupied one.
    for (const char* address : {"127.0.0.1:0", "[::1]:0"}) {
      run = RunTool(program, {"--listen", address}, folder);
      // An IPv6 host appears bracketed in the announced URL, matching ServiceUrl.
      const std::string host = address[0] == '[' ? "[::1]" : "127.0.0.1";
      const std::string prefix = "listening on http://" + host + ":";
      ASSERT_EQ(run.firstLine.rfind(prefix, 0), 0u) << run.firstLine << run.errors;
      const int port = std::stoi(run.firstLine.substr(prefix.size()));
      EXPECT_GT(port, 0);
      EXPECT_NE(port, occupied.Port());
      // Stopping a program after it has announced itself is expected to give exit code 0.
      EXPECT_EQ(run.exitCode, 0);
    }
  }
}

}  // namespace
}  // namespace tplpush
