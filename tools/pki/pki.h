// Throwaway certificate authorities and server certificates for local
// HTTPS servers (test servers, the sandbox) and the clients that trust them.
#pragma once

#include <string>
#include <vector>

namespace tplpush::pki {

// A certificate and its private key, both PEM (key unencrypted PKCS#8).
struct Pem {
  std::string cert;
  std::string key;
};

// A new self-signed CA (EC P-256, valid from yesterday for ten years).
// Throws std::runtime_error when OpenSSL fails.
Pem MakeCa(const std::string& commonName);

// A server certificate issued by `ca` for `names`: each name is a DNS name
// or an IPv4/IPv6 address and goes into subjectAltName; the first one is
// also the subject's common name. Validity runs from now + notBeforeDays to
// now + notAfterDays days; a negative notAfterDays gives an expired
// certificate (notBefore is moved a day before notAfter when needed).
Pem MakeServerCert(const Pem& ca, const std::vector<std::string>& names, int notBeforeDays = -1,
                   int notAfterDays = 30);

// A self-signed server certificate for `names`, valid for 30 days.
Pem MakeSelfSigned(const std::vector<std::string>& names);

// Writes `content` to `path` (created with mode 0600, replaced if present).
bool WriteFile(const std::string& path, const std::string& content);

}  // namespace tplpush::pki
