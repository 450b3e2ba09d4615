/*
 * Moves PEM text in and out of OpenSSL through memory BIOs. Parsing wraps the caller's string in a
 * read-only BIO and reads objects from it. Writing fills a growable memory BIO and copies its
 * bytes out. Failed reads clear OpenSSL's error queue so they do not appear in later error
 * reports.
 */
#include "tools/pki/pem_io.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace tplpush::pki {
namespace {

BioPtr MemoryBioFor(const std::string& text) {
  // BIO_new_mem_buf takes an int length, so longer text yields a null handle, which callers treat
  // as nothing found.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  // The BIO reads the bytes of `text` without copying them, so it must not outlive the string;
  // each caller keeps both in one scope.
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string DrainMemoryBio(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  if (size <= 0 || data == nullptr) return {};
  // Copied before the BIO is freed, because data points into the BIO's own buffer.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::vector<X509Ptr> ParseCertificates(const std::string& pem) {
  std::vector<X509Ptr> certs;
  BioPtr bio = MemoryBioFor(pem);
  if (!bio) return certs;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    certs.emplace_back(cert);
  }
  ERR_clear_error();  // the loop always ends on "no start line"
  return certs;
}

EvpPkeyPtr ParsePrivateKey(const std::string& pem) {
  BioPtr bio = MemoryBioFor(pem);
  if (!bio) return nullptr;
  EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) ERR_clear_error();
  return key;
}

std::string CertificateToPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
    throw std::runtime_error("cannot write certificate as PEM");
  }
  return DrainMemoryBio(bio.get());
}

std::string PrivateKeyToPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("cannot write private key as PEM");
  }
  return DrainMemoryBio(bio.get());
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file only sets failbit on `content`, not on `in`, so it reads as an empty string.
  if (in.bad()) return std::nullopt;
  return content.str();
}

}  // namespace tplpush::pki
