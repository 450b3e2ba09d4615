// Reading PEM text into OpenSSL objects, and whole files into memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/pki/openssl_handles.h"

namespace tplpush::pki {

// Every certificate in `pem`, in order; empty when there is none.
std::vector<X509Ptr> ParseCertificates(const std::string& pem);

// The first private key in `pem` (unencrypted); null when there is none.
EvpPkeyPtr ParsePrivateKey(const std::string& pem);

// The PEM text of a certificate or of a private key (PKCS#8, unencrypted).
std::string CertificateToPem(X509* cert);
std::string PrivateKeyToPem(EVP_PKEY* key);

// The whole content of a file; nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

}  // namespace tplpush::pki
