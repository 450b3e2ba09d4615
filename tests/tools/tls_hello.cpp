/*
 * Builds one ClientHello by running an OpenSSL client over two memory BIOs and copying what the
 * handshake wrote into the output BIO. Each call makes its own context and SSL object, and any
 * setup failure gives an empty string.
 */
#include "tests/tools/tls_hello.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <memory>

namespace tplpush::test {

std::string MakeClientHello() {
  std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) return {};
  std::unique_ptr<SSL, void (*)(SSL*)> ssl(SSL_new(context.get()), SSL_free);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  if (!ssl || in == nullptr || out == nullptr) {
    BIO_free(in);
    BIO_free(out);
    return {};
  }
  SSL_set_bio(ssl.get(), in, out);  // the SSL owns both now
  SSL_set_connect_state(ssl.get());
  SSL_do_handshake(ssl.get());  // writes the hello, then wants the server's answer
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  // The string copies the BIO's buffer before `ssl`, which owns that buffer, is freed on return.
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace tplpush::test
