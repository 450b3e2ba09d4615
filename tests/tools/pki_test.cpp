/*
 * Exercises the pki helpers with one CA built per suite, issuing server and self-signed
 * certificates from it and checking them with OpenSSL's chain verifier as a TLS client would.
 * Matching names and addresses must pass, while expiry, a foreign issuer or an unlisted name each
 * give their own verify error. It also checks that each key pairs with its certificate, and that
 * WriteFile and ReadFile round-trip a file with owner-only permissions.
 */
#include "tools/pki/pki.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/pki/openssl_handles.h"
#include "tools/pki/pem_io.h"

namespace tplpush::pki {
namespace {

// The peer a client expects: a DNS name checked by host rules, or a textual IPv4 or IPv6 address
// checked against the IP entries.
struct Peer {
  enum Kind { kHost, kIp } kind;
  std::string name;
};

// Result of verifying `leafPem` against `trustedPem`, checking the peer name as a TLS client would.
int Verify(const std::string& leafPem, const std::string& trustedPem, const Peer& peer) {
  std::vector<X509Ptr> leaf = ParseCertificates(leafPem);
  std::vector<X509Ptr> trusted = ParseCertificates(trustedPem);
  // A return of -1 marks a PEM that did not hold exactly one certificate. It cannot be mistaken
  // for X509_V_OK, which is zero, or for a verify error code.
  if (leaf.size() != 1 || trusted.size() != 1) return -1;
  X509StorePtr store(X509_STORE_new());
  X509_STORE_add_cert(store.get(), trusted.front().get());
  X509StoreCtxPtr ctx(X509_STORE_CTX_new());
  X509_STORE_CTX_init(ctx.get(), store.get(), leaf.front().get(), nullptr);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // Applies the TLS server purpose rules to the chain, as a client connecting to a server does.
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  if (peer.kind == Peer::kHost) {
    X509_VERIFY_PARAM_set1_host(param, peer.name.c_str(), 0);
  } else {
    X509_VERIFY_PARAM_set1_ip_asc(param, peer.name.c_str());
  }
  // On failure the context holds the error that stopped verification, and the cases below compare
  // against that code.
  if (X509_verify_cert(ctx.get()) == 1) return X509_V_OK;
  return X509_STORE_CTX_get_error(ctx.get());
}

class PkiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ca_ = new Pem(MakeCa("tplpush test CA")); }
  static void TearDownTestSuite() {
    delete ca_;
    ca_ = nullptr;
  }
  static Pem* ca_;
};
Pem* PkiTest::ca_ = nullptr;

TEST_F(PkiTest, ServerCertificateVerifiesAgainstItsCaForEveryName) {
  const Pem server = MakeServerCert(*ca_, {"localhost", "127.0.0.1", "::1"});
  EXPECT_EQ(Verify(server.cert, ca_->cert, {Peer::kHost, "localhost"}), X509_V_OK);
  EXPECT_EQ(Verify(server.cert, ca_->cert, {Peer::kIp, "127.0.0.1"}), X509_V_OK);
  EXPECT_EQ(Verify(server.cert, ca_->cert, {Peer::kIp, "::1"}), X509_V_OK);
}

TEST_F(PkiTest, VerificationFailures) {
  const Pem otherCa = MakeCa("another CA");
  struct Case {
    const char* what;
    Pem leaf;
    const std::string* trusted;
    Peer peer;
    int expected;
  };
  const Case cases[] = {
      {"expired",
       MakeServerCert(*ca_, {"localhost"}, -10, -1),
       &ca_->cert,
       {Peer::kHost, "localhost"},
       X509_V_ERR_CERT_HAS_EXPIRED},
      {"not yet valid",
       MakeServerCert(*ca_, {"localhost"}, 2, 30),
       &ca_->cert,
       {Peer::kHost, "localhost"},
       X509_V_ERR_CERT_NOT_YET_VALID},
      {"other CA",
       MakeServerCert(otherCa, {"localhost"}),
       &ca_->cert,
       {Peer::kHost, "localhost"},
       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
      {"host not in names",
       MakeServerCert(*ca_, {"localhost", "127.0.0.1"}),
       &ca_->cert,
       {Peer::kHost, "example.org"},
       X509_V_ERR_HOSTNAME_MISMATCH},
      {"address not in names",
       MakeServerCert(*ca_, {"localhost"}),
       &ca_->cert,
       {Peer::kIp, "127.0.0.1"},
       X509_V_ERR_IP_ADDRESS_MISMATCH},
  };
  for (const Case& c : cases) {
    // The label names the failing case, since all cases share one assertion.
    EXPECT_EQ(Verify(c.leaf.cert, *c.trusted, c.peer), c.expected) << c.what;
  }
}

TEST_F(PkiTest, ExpiredWithDefaultNotBeforeStillHasAnOrderedValidity) {
  const Pem expired = MakeServerCert(*ca_, {"localhost"}, -1, -1);
  std::vector<X509Ptr> cert = ParseCertificates(expired.cert);
  ASSERT_EQ(cert.size(), 1u);
  // Even an expired certificate must have notBefore strictly earlier than notAfter, so the expiry
  // error below comes from the date and not from a malformed window.
  EXPECT_LT(ASN1_TIME_compare(X509_get0_notBefore(cert[0].get()), X509_get0_notAfter(cert[0].get())), 0);
  EXPECT_EQ(Verify(expired.cert, ca_->cert, {Peer::kHost, "localhost"}), X509_V_ERR_CERT_HAS_EXPIRED);
}

TEST_F(PkiTest, KeysMatchTheirCertificates) {
  // Covers the three kinds the library makes: the suite CA, a CA-issued leaf and a self-signed
  // one.
  for (const Pem& pem : {*ca_, MakeServerCert(*ca_, {"localhost"}), MakeSelfSigned({"localhost"})}) {
    std::vector<X509Ptr> cert = ParseCertificates(pem.cert);
    EvpPkeyPtr key = ParsePrivateKey(pem.key);
    ASSERT_EQ(cert.size(), 1u);
    ASSERT_TRUE(key);
    EXPECT_EQ(X509_check_private_key(cert[0].get(), key.get()), 1);
  }
}

TEST_F(PkiTest, SelfSignedCertificateVerifiesWhenTrustedDirectly) {
  const Pem self = MakeSelfSigned({"127.0.0.1", "localhost"});
  EXPECT_EQ(Verify(self.cert, self.cert, {Peer::kIp, "127.0.0.1"}), X509_V_OK);
  // Only inequality is checked, since the self-signed certificate has no link to the suite CA.
  EXPECT_NE(Verify(self.cert, ca_->cert, {Peer::kIp, "127.0.0.1"}), X509_V_OK);
}

TEST(PkiFiles, WriteFileCreatesAPrivateFileThatReadsBack) {
  const std::string path = ::testing::TempDir() + "pki_test_key.pem";
  std::remove(path.c_str());
  ASSERT_TRUE(WriteFile(path, "first\n"));
  // The second write must replace the first content, not append to it.
  ASSERT_TRUE(WriteFile(path, "second"));
  EXPECT_EQ(ReadFile(path), std::optional<std::string>("second"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Only the permission bits are compared: the file must be readable and writable by its owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::remove(path.c_str());
  // A path whose directory does not exist must fail rather than be created.
  EXPECT_FALSE(WriteFile(::testing::TempDir() + "no/such/dir/file", "x"));
  EXPECT_FALSE(ReadFile(path).has_value());
}

}  // namespace
}  // namespace tplpush::pki
