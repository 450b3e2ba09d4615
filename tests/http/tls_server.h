#pragma once
// An HTTPS server on 127.0.0.1 (cpp-httplib) with certificates made for the
// test, and the throwaway certificate files behind it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tplpush::test {

// A CA and a server certificate issued by it, written as PEM files.
struct TestCertificates {
  std::string caFile;    // the CA's certificate: what a client passes as extraCaFile
  std::string certFile;  // the server's certificate
  std::string keyFile;   // its key

  // A CA named `caName` issuing for `names` (the first is the common name),
  // valid from now + notBeforeDays to now + notAfterDays.
  static TestCertificates Make(const test::TempDir& dir, std::string_view caName,
                               const std::vector<std::string>& names, int notBeforeDays = -1,
                               int notAfterDays = 30);
};

// Answers every GET and POST with 200 and the body "hello over tls"; records
// which TCP connections (client ports) requests came on and whether their
// TLS sessions were resumed. "/close" answers with "Connection: close".
class HttpsServer {
 public:
  explicit HttpsServer(const TestCertificates& certificates);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const;
  // "https://<host>:<port>" followed by `path`.
  std::string Url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;

  int requests() const;
  int connections() const;      // distinct client ports among the requests
  int resumedSessions() const;  // requests on connections whose TLS session was resumed
  std::string LastHeader(const std::string& name) const;  // of the last request; "" if none

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tplpush::test
