// Requests against servers that never finish: every call of both routines
// ends at its deadline with a reason, and while it waits the window is only
// asked to repaint.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/fetch_failure.h"
#include "http/http_fetch.h"
#include "http/http_fetch_object.h"
#include "http/message_pump.h"
#include "tests/http/raw_server.h"
#include "tests/http/tls_server.h"
#include "tests/support/loopback.h"

namespace tplpush::http {
namespace {

using namespace std::chrono_literals;

// Accepts connections, reads what comes, writes `prefix` and then one more
// byte of `filler` every 100 ms for as long as the client listens.
class TrickleServer {
 public:
  TrickleServer(std::string prefix, char filler) : prefix_(std::move(prefix)), filler_(filler) {
    listenFd_ = test::ListenOnLoopback(8, port_);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~TrickleServer() {
    stopping_ = true;
    shutdown(listenFd_, SHUT_RDWR);
    close(listenFd_);
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      const int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) return;
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }
  void Serve(int fd) {
    char buffer[4096];
    (void)recv(fd, buffer, sizeof buffer, 0);
    bool open = send(fd, prefix_.data(), prefix_.size(), MSG_NOSIGNAL) >= 0;
    while (open && !stopping_) {
      std::this_thread::sleep_for(100ms);
      open = send(fd, &filler_, 1, MSG_NOSIGNAL) == 1;
    }
    close(fd);
  }

  std::string prefix_;
  char filler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

// Counts the calls of both pumps for the length of a test.
class PumpCounter {
 public:
  PumpCounter() {
    SetMessagePump([this] { ++messages; });
    SetPaintPump([this] { ++paints; });
  }
  ~PumpCounter() {
    SetMessagePump(nullptr);
    SetPaintPump(nullptr);
  }
  int messages = 0;
  int paints = 0;
};

Text FailureText(FetchFailure failure) { return to_string(failure); }

struct StalledServers {
  RawServer silent{[](const RawRequest&) { return RawReply{"", RawReply::After::kHang}; }};
  TrickleServer headForEver{"HTTP/1.1 200 OK\r\nX-Slow: ", 'a'};
  TrickleServer bodyForEver{"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", 'b'};
};

// The per-phase limit (1 s) never runs out against the trickling servers:
// only the deadline of the whole call ends them.
TEST(RequestDeadline, HttpFetchEndsAtItsDeadline) {
  StalledServers servers;
  struct Case {
    const char* name;
    std::string url;
    Text status;
    bool someBody;
  } cases[] = {
      {"accepts and never answers", servers.silent.Url("/"), FailureText(FetchFailure::kNoResponse), false},
      {"head a byte at a time", servers.headForEver.Url(), FailureText(FetchFailure::kNoResponse), false},
      // The body so far is kept, and the status line that came replaces the read failure.
      {"body a byte at a time", servers.bodyForEver.Url(), "200 OK", true},
  };
  for (const Case& tc : cases) {
    PumpCounter pumps;
    Text status;
    RequestFailure failure = RequestFailure::kNone;
    const Text result =
        HttpFetch(tc.url, {.timeout = 1, .statusMessage = &status, .deadline = 1500ms, .failure = &failure});
    EXPECT_EQ(failure, RequestFailure::kTimedOut) << tc.name;
    EXPECT_EQ(status, tc.status) << tc.name;
    EXPECT_EQ(!result.empty(), tc.someBody) << tc.name;
    if (tc.someBody) {
      EXPECT_EQ(result.find_first_not_of('b'), Text::npos) << tc.name;
    }
    EXPECT_GT(pumps.paints, 0) << tc.name;
  }
}

TEST(RequestDeadline, HttpFetchObjectEndsAtItsDeadlineAndDeliversNoMessages) {
  StalledServers servers;
  const std::string urls[] = {servers.silent.Url("/"), servers.headForEver.Url(), servers.bodyForEver.Url()};
  for (const std::string& url : urls) {
    PumpCounter pumps;
    int status = -1;
    RequestFailure failure = RequestFailure::kNone;
    EXPECT_EQ(
        HttpFetchObject(url, {.status = &status, .timeout = 1, .deadline = 1500ms, .failure = &failure}),
        Bytes())
        << url;
    EXPECT_EQ(status, 0) << url;
    EXPECT_EQ(failure, RequestFailure::kTimedOut) << url;
    EXPECT_GT(pumps.paints, 0) << url;
    EXPECT_EQ(pumps.messages, 0) << url;
  }
}

// The reason each routine gives, also for answers that did come.
TEST(RequestDeadline, BothRoutinesNameWhyNoAnswerCame) {
  int closedPort;
  {
    RawServer gone([](const RawRequest&) { return Ok(); });
    closedPort = gone.port();
  }
  RawServer answers([](const RawRequest&) { return Ok("fine"); });
  RawServer hangsUp([](const RawRequest&) { return RawReply{"", RawReply::After::kClose}; });
  test::TempDir dir;
  const auto certificates = test::TestCertificates::Make(dir, "Deadline Test CA", {"127.0.0.1"});
  test::HttpsServer tls(certificates);
  struct Case {
    const char* name;
    std::string url;
    RequestFailure failure;
  } cases[] = {
      {"answered", answers.Url("/"), RequestFailure::kNone},
      {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/",
       RequestFailure::kUnreachable},
      {"closed without an answer", hangsUp.Url("/"), RequestFailure::kBroken},
      {"certificate of an unknown issuer", tls.Url("/"), RequestFailure::kCertificate},
      {"not http", "ftp://127.0.0.1/", RequestFailure::kBadUrl},
  };
  for (const Case& tc : cases) {
    RequestFailure viaFetch = RequestFailure::kSetup;
    RequestFailure viaObject = RequestFailure::kSetup;
    HttpFetch(tc.url, {.timeout = 5, .failure = &viaFetch});
    HttpFetchObject(tc.url, {.timeout = 5, .failure = &viaObject});
    EXPECT_EQ(viaFetch, tc.failure) << tc.name;
    EXPECT_EQ(viaObject, tc.failure) << tc.name;
  }
  // The same server's certificate passes once its CA is trusted.
  RequestFailure trusted = RequestFailure::kSetup;
  EXPECT_EQ(text::ToString(
                HttpFetchObject(tls.Url("/"), {.extraCaFile = certificates.caFile, .failure = &trusted})),
            "hello over tls");
  EXPECT_EQ(trusted, RequestFailure::kNone);
}

}  // namespace
}  // namespace tplpush::http
