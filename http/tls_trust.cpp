#include "http/tls_trust.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace tplpush::http {
namespace {

// With an extra bundle, CURLOPT_CAINFO names that bundle instead of
// libcurl's built-in system bundle. libcurl's built-in certificate
// directory, where it has one, stays in effect and holds the system's
// certificates; without one, this loads the system bundle into the
// context's store as well (or OpenSSL's own default locations), so both the
// system's and the extra authorities are trusted.
CURLcode AddSystemTrust(CURL* easy, void* sslCtx, void*) {
  char* directory = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CAPATH, &directory);
  if (directory != nullptr) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
  if (store == nullptr) return CURLE_SSL_CERTPROBLEM;
  char* bundle = nullptr;
  curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle);
  int loaded = bundle != nullptr ? X509_STORE_load_locations(store, bundle, nullptr)
                                 : X509_STORE_set_default_paths(store);
  return loaded == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

CURLcode ApplyTlsTrust(CURL* easy, const std::string& extraCaFile) {
  CURLcode rc = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (rc != CURLE_OK || extraCaFile.empty()) return rc;
  rc = curl_easy_setopt(easy, CURLOPT_CAINFO, extraCaFile.c_str());
  if (rc == CURLE_OK) rc = curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddSystemTrust);
  return rc;
}

}  // namespace tplpush::http
