/*
 * Builds EC P-256 certificates with OpenSSL. NewKey and NewCertificate set the key, serial,
 * validity, subject and public key. MakeCa or ServerCert then add the issuer name and extensions
 * and sign last, since any change after signing would void the signature. MakeServerCert parses a
 * CA from PEM and issues under it, and MakeSelfSigned signs with the certificate's own new key.
 * Every OpenSSL failure goes through Check or Fail, which throw std::runtime_error carrying the
 * oldest queued OpenSSL error.
 */
#include "tools/pki/pki.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "tools/pki/openssl_handles.h"
#include "tools/pki/pem_io.h"

namespace tplpush::pki {
namespace {

constexpr long kSecondsPerDay = 24L * 60 * 60;

[[noreturn]] void Fail(const std::string& what) {
  // Only the oldest queued error is reported; clearing the queue afterwards keeps leftovers from
  // appearing in a later failure.
  const unsigned long code = ERR_get_error();
  std::string message = "certificate generation failed: " + what;
  if (code != 0) {
    char detail[256];
    ERR_error_string_n(code, detail, sizeof detail);
    message += " (";
    message += detail;
    message += ")";
  }
  ERR_clear_error();
  throw std::runtime_error(message);
}

void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

EvpPkeyPtr NewKey() {
  EvpPkeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key generation");
  return key;
}

void SetRandomSerial(X509* cert) {
  BignumPtr serial(BN_new());
  Check(serial != nullptr, "serial number");
  // 127 random bits keep the DER integer positive and within 16 bytes.
  Check(BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial number");
  // Writes into the certificate's own serialNumber field, which X509_get_serialNumber returns for
  // modification.
  Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr, "serial number");
}

void SetValidity(X509* cert, int notBeforeDays, int notAfterDays) {
  // notBefore is kept at least one day before notAfter: notBeforeDays -1 with notAfterDays -5
  // becomes -6, which gives an already expired certificate.
  notBeforeDays = std::min(notBeforeDays, notAfterDays - 1);
  // The day counts are widened to long by kSecondsPerDay before the multiplication, and
  // X509_gmtime_adj sets each time to now plus that many seconds.
  Check(X509_gmtime_adj(X509_getm_notBefore(cert), notBeforeDays * kSecondsPerDay) != nullptr, "notBefore");
  Check(X509_gmtime_adj(X509_getm_notAfter(cert), notAfterDays * kSecondsPerDay) != nullptr, "notAfter");
}

void SetCommonName(X509* cert, const std::string& commonName) {
  X509_NAME* subject = X509_get_subject_name(cert);
  // A length of -1 makes OpenSSL take the length of the C string, so the name ends at its first 0
  // byte.
  Check(
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
      "subject name");
}

// Adds an extension written in the openssl.cnf notation ("critical,CA:TRUE").
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are both set so that "hash" can be computed from the subject's public key
  // and "keyid:always" from the issuer's subject key identifier. The public key must therefore be
  // set before these extensions are added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  Check(ext != nullptr, value);
  Check(X509_add_ext(cert, ext.get(), -1) == 1, value);
}

void AddSubjectAltNames(X509* cert, const std::vector<std::string>& names) {
  GeneralNamesPtr altNames(GENERAL_NAMES_new());
  Check(altNames != nullptr, "subjectAltName");
  for (const std::string& name : names) {
    GENERAL_NAME* entry = GENERAL_NAME_new();
    Check(entry != nullptr, "subjectAltName");
    // IPv4 or IPv6 text becomes an IP address entry. Anything else is stored unchecked as a DNS
    // name, after clearing the error that a2i_IPADDRESS left.
    if (ASN1_OCTET_STRING* ip = a2i_IPADDRESS(name.c_str())) {
      // set0 hands ip to entry, and the push below hands entry to altNames, whose handle frees
      // every pushed entry, including when a later step throws.
      GENERAL_NAME_set0_value(entry, GEN_IPADD, ip);
    } else {
      ERR_clear_error();
      ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
      if (dns == nullptr || ASN1_STRING_set(dns, name.data(), static_cast<int>(name.size())) != 1) {
        ASN1_IA5STRING_free(dns);
        GENERAL_NAME_free(entry);
        Fail("subjectAltName");
      }
      GENERAL_NAME_set0_value(entry, GEN_DNS, dns);
    }
    if (sk_GENERAL_NAME_push(altNames.get(), entry) == 0) {
      GENERAL_NAME_free(entry);
      Fail("subjectAltName");
    }
  }
  // X509_add1_ext_i2d encodes altNames into the extension, so the handle still owns the list and
  // frees it.
  Check(X509_add1_ext_i2d(cert, NID_subject_alt_name, altNames.get(), 0, X509V3_ADD_DEFAULT) == 1,
        "subjectAltName");
}

X509Ptr NewCertificate(EVP_PKEY* key, const std::string& commonName, int notBeforeDays, int notAfterDays) {
  X509Ptr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // Version 3 is needed for the extensions that are added afterwards.
  Check(X509_set_version(cert.get(), X509_VERSION_3) == 1, "version");
  SetRandomSerial(cert.get());
  SetValidity(cert.get(), notBeforeDays, notAfterDays);
  SetCommonName(cert.get(), commonName);
  Check(X509_set_pubkey(cert.get(), key) == 1, "public key");
  return cert;
}

void Sign(X509* cert, EVP_PKEY* key) { Check(X509_sign(cert, key, EVP_sha256()) > 0, "signature"); }

Pem ServerCert(X509* issuer, EVP_PKEY* issuerKey, const std::vector<std::string>& names, int notBeforeDays,
               int notAfterDays) {
  if (names.empty()) throw std::invalid_argument("a server certificate needs at least one name");
  EvpPkeyPtr key = NewKey();
  // The first name doubles as the subject common name; all names, the first included, also go into
  // subjectAltName below.
  X509Ptr cert = NewCertificate(key.get(), names.front(), notBeforeDays, notAfterDays);
  const bool selfSigned = issuer == nullptr;
  // With no issuer, the certificate is its own signer: its issuer name equals its subject, and it
  // is signed with its new key.
  X509* signer = selfSigned ? cert.get() : issuer;
  EVP_PKEY* signerKey = selfSigned ? key.get() : issuerKey;
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer name");
  AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // A self-signed certificate has no separate authority key to point at, so this identifier is
  // added only under a CA.
  if (!selfSigned) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  AddSubjectAltNames(cert.get(), names);
  Sign(cert.get(), signerKey);
  return Pem{CertificateToPem(cert.get()), PrivateKeyToPem(key.get())};
}

}  // namespace

Pem MakeCa(const std::string& commonName) {
  EvpPkeyPtr key = NewKey();
  X509Ptr cert = NewCertificate(key.get(), commonName, -1, 3650);
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) == 1, "issuer name");
  // The CA gets CA:TRUE, keyCertSign and a subject key identifier; that identifier is what
  // keyid:always in ServerCert copies.
  AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  Sign(cert.get(), key.get());
  return Pem{CertificateToPem(cert.get()), PrivateKeyToPem(key.get())};
}

Pem MakeServerCert(const Pem& ca, const std::vector<std::string>& names, int notBeforeDays,
                   int notAfterDays) {
  // Only the first certificate and the first private key in the PEM are used.
  std::vector<X509Ptr> caCerts = ParseCertificates(ca.cert);
  EvpPkeyPtr caKey = ParsePrivateKey(ca.key);
  if (caCerts.empty() || !caKey) throw std::invalid_argument("the CA certificate or key is unreadable");
  return ServerCert(caCerts.front().get(), caKey.get(), names, notBeforeDays, notAfterDays);
}

Pem MakeSelfSigned(const std::vector<std::string>& names) {
  // notBefore is one day back and notAfter 30 days ahead.
  return ServerCert(nullptr, nullptr, names, -1, 30);
}

bool WriteFile(const std::string& path, const std::string& content) {
  // Mode 0600 applies only when the file is created, and the umask can narrow it; an existing file
  // keeps its mode and is truncated.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  bool ok = true;
  while (written < content.size()) {
    // Loops because write may take fewer bytes than asked. EINTR retries, and a result of 0 counts
    // as failure so the loop cannot spin.
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // A failed close is reported as well, since data already written can still fail to reach the
  // file at that point.
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace tplpush::pki
