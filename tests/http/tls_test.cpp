// Certificate checking and connection reuse over HTTPS.
#include <gtest/gtest.h>

#include <string>

#include "http/fetch_failure.h"
#include "http/http_fetch.h"
#include "http/http_fetch_object.h"
#include "tests/http/tls_server.h"

namespace tplpush::http {
namespace {

using test::HttpsServer;
using test::TempDir;
using test::TestCertificates;

// Requests run on an object of the test's own, declared after the server so
// that it goes first and closes its kept connections: the server would wait
// for a kept connection before it stops.
class TlsTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestCertificates good = TestCertificates::Make(dir, "good", {"127.0.0.1"});
};

TEST_F(TlsTest, TrustedOnlyWithItsAuthority) {
  HttpsServer server(good);
  HttpRequestObject object;
  TestCertificates stranger = TestCertificates::Make(dir, "stranger", {"127.0.0.1"});

  // Unknown authority: refused by both routines.
  Text status;
  EXPECT_EQ(HttpFetch(server.Url("/"), {.statusMessage = &status}), "");
  EXPECT_EQ(status, to_string(FetchFailure::kSend));
  int code = -1;
  EXPECT_TRUE(HttpFetchObject(server.Url("/"), {.status = &code, .requestObject = &object}).empty());
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(HttpFetchObject(server.Url("/"),
                              {.status = &code, .requestObject = &object, .extraCaFile = stranger.caFile})
                  .empty());
  EXPECT_EQ(code, 0);

  // Its authority passed along: accepted.
  EXPECT_EQ(HttpFetch(server.Url("/"), {.statusMessage = &status, .extraCaFile = good.caFile}),
            "hello over tls");
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(text::ToString(HttpFetchObject(
                server.Url("/"), {.status = &code, .requestObject = &object, .extraCaFile = good.caFile})),
            "hello over tls");
  EXPECT_EQ(code, 200);

  // A connection opened under the extra authority is not reused by a call
  // that does not trust it.
  EXPECT_TRUE(HttpFetchObject(server.Url("/"), {.status = &code, .requestObject = &object}).empty());
  EXPECT_EQ(code, 0);
}

TEST_F(TlsTest, ExpiredOrWrongHostCertificatesAreRefused) {
  TestCertificates expired = TestCertificates::Make(dir, "expired", {"127.0.0.1"}, -30, -1);
  TestCertificates notYet = TestCertificates::Make(dir, "notyet", {"127.0.0.1"}, 2, 30);
  TestCertificates elsewhere = TestCertificates::Make(dir, "elsewhere", {"other.example"});
  for (const TestCertificates* certificates : {&expired, &notYet, &elsewhere}) {
    HttpsServer server(*certificates);
    HttpRequestObject object;
    Text status;
    EXPECT_EQ(HttpFetch(server.Url("/"), {.statusMessage = &status, .extraCaFile = certificates->caFile}),
              "");
    EXPECT_EQ(status, to_string(FetchFailure::kSend)) << certificates->certFile;
    int code = -1;
    EXPECT_TRUE(
        HttpFetchObject(server.Url("/"),
                        {.status = &code, .requestObject = &object, .extraCaFile = certificates->caFile})
            .empty());
    EXPECT_EQ(code, 0);
    EXPECT_EQ(server.requests(), 0);
  }
}

TEST_F(TlsTest, HttpFetchObjectKeepsConnectionAndSession) {
  HttpsServer server(good);
  // Calls that bring no object share the process's one. The last request of
  // each connection asks the server to close it.
  for (const char* path : {"/", "/", "/close"})
    EXPECT_EQ(text::ToString(HttpFetchObject(server.Url(path), {.extraCaFile = good.caFile})),
              "hello over tls");
  EXPECT_EQ(server.requests(), 3);
  EXPECT_EQ(server.connections(), 1);

  // The next connection resumes the TLS session instead of a full handshake.
  EXPECT_EQ(text::ToString(HttpFetchObject(server.Url("/close"), {.extraCaFile = good.caFile})),
            "hello over tls");
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(server.resumedSessions(), 1);
}

TEST_F(TlsTest, HttpFetchOpensOneConnectionPerCall) {
  HttpsServer server(good);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(HttpFetch(server.Url("/"), {.extraCaFile = good.caFile}), "hello over tls");
  EXPECT_EQ(server.connections(), 2);
}

}  // namespace
}  // namespace tplpush::http
