// Requests through a real HTTP proxy on 127.0.0.1 (tinyproxy) that asks for
// Basic credentials.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "http/http_fetch.h"
#include "http/http_fetch_object.h"
#include "tests/http/raw_server.h"
#include "tests/http/tls_server.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback.h"

namespace tplpush::http {
namespace {

using test::HttpsServer;
using test::TempDir;
using test::TestCertificates;

constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";

bool Accepting(int port) {
  const int fd = test::ConnectToLoopback(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// tinyproxy in the foreground with a configuration of its own: loopback
// only, user "user" with password "pass".
class Tinyproxy {
 public:
  explicit Tinyproxy(const TempDir& dir) {
    port_ = test::FreeLoopbackPort();
    const std::string config = dir.Path("tinyproxy.conf");
    std::ofstream(config)
        << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 10\nMaxClients 8\n"
        << "LogLevel Critical\nAllow 127.0.0.1\nBasicAuth user pass\nDisableViaHeader Yes\n";
    // Stopped with SIGTERM and, should it not end within a second, SIGKILL.
    if (!process_.Start(kTinyproxy, {"-d", "-c", config}, dir.Path("tinyproxy.log"))) return;
    for (int i = 0; i < 200 && !Accepting(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Tinyproxy() { process_.Stop(std::chrono::seconds(1)); }
  bool running() { return process_.Running() && Accepting(port_); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  test::ChildProcess process_;
  int port_ = 0;
};

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kTinyproxy, X_OK) != 0) GTEST_SKIP() << "tinyproxy is not installed";
    proxy_ = std::make_unique<Tinyproxy>(dir);
    if (!proxy_->running()) GTEST_SKIP() << "tinyproxy did not start";
  }

  TempDir dir;
  RawServer origin{[](const RawRequest&) { return RawReply{HttpAnswer("200 OK", {}, "from origin")}; }};
  std::unique_ptr<Tinyproxy> proxy_;
};

TEST_F(ProxyTest, HttpFetchAuthenticatesWithTheProxy) {
  Text status;
  EXPECT_EQ(HttpFetch(origin.Url("/x"), {.proxy = proxy_->address(),
                                         .proxyUser = "user",
                                         .proxyPassword = "pass",
                                         .statusMessage = &status}),
            "from origin");
  EXPECT_EQ(status, "200 OK");
  RawRequest request = origin.LastRequest();
  EXPECT_EQ(request.RequestLine(), "GET /x HTTP/1.1");
  EXPECT_EQ(request.Header("Accept-Language"), "zh-cn");
  EXPECT_FALSE(request.HasHeader("Proxy-Authorization"));

  // Without credentials the proxy's refusal is the answer.
  EXPECT_NE(HttpFetch(origin.Url("/x"), {.proxy = proxy_->address(), .statusMessage = &status}),
            "from origin");
  EXPECT_TRUE(status.starts_with("407")) << status;
  EXPECT_NE(HttpFetch(origin.Url("/x"), {.proxy = proxy_->address(),
                                         .proxyUser = "user",
                                         .proxyPassword = "wrong",
                                         .statusMessage = &status}),
            "from origin");
  // (tinyproxy refuses wrong credentials with 401.)
  EXPECT_TRUE(status.starts_with("401") || status.starts_with("407")) << status;
}

TEST_F(ProxyTest, HttpsGoesThroughATunnel) {
  TestCertificates certificates = TestCertificates::Make(dir, "tunnel", {"127.0.0.1"});
  HttpsServer server(certificates);
  Text status;
  EXPECT_EQ(HttpFetch(server.Url("/"), {.proxy = proxy_->address(),
                                        .proxyUser = "user",
                                        .proxyPassword = "pass",
                                        .statusMessage = &status,
                                        .extraCaFile = certificates.caFile}),
            "hello over tls");
  EXPECT_EQ(status, "200 OK");

  // HttpFetchObject's own Proxy-Authorization line goes to the proxy only.
  HttpRequestObject object;
  int code = 0;
  EXPECT_EQ(text::ToString(HttpFetchObject(server.Url("/"), {.status = &code,
                                                             .proxy = proxy_->address(),
                                                             .proxyUser = "user",
                                                             .proxyPassword = "pass",
                                                             .requestObject = &object,
                                                             .extraCaFile = certificates.caFile})),
            "hello over tls");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(server.LastHeader("Proxy-Authorization"), "");
  EXPECT_EQ(server.LastHeader("Accept-Language"), "zh-cn");
}

TEST_F(ProxyTest, HttpFetchObjectAuthenticatesWithTheProxy) {
  int code = 0;
  HttpRequestObject object;
  EXPECT_EQ(text::ToString(HttpFetchObject(origin.Url("/y"), {.status = &code,
                                                              .proxy = proxy_->address(),
                                                              .proxyUser = "user",
                                                              .proxyPassword = "pass",
                                                              .requestObject = &object})),
            "from origin");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(origin.LastRequest().Header("Referer"), origin.Url("/y"));

  HttpFetchObject(origin.Url("/y"), {.status = &code, .proxy = proxy_->address(), .requestObject = &object});
  EXPECT_EQ(code, 407);
}

TEST_F(ProxyTest, NoProxyMeansDirectWhateverTheEnvironmentSays) {
  setenv("http_proxy", ("http://" + proxy_->address()).c_str(), 1);
  setenv("HTTPS_PROXY", ("http://" + proxy_->address()).c_str(), 1);
  Text status;
  HttpFetch(origin.Url("/direct"), {.statusMessage = &status});
  Bytes body = HttpFetchObject(origin.Url("/direct"));
  unsetenv("http_proxy");
  unsetenv("HTTPS_PROXY");
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(text::ToString(body), "from origin");
}

}  // namespace
}  // namespace tplpush::http
