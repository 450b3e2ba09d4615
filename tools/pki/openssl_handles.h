// Owning handles for OpenSSL objects: each frees its object with the
// matching OpenSSL release function when it goes out of scope.
#pragma once

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "handles/c_handle.h"

namespace tplpush::pki {

using BioPtr = handles::CHandle<BIO, BIO_free_all>;
using X509Ptr = handles::CHandle<X509, X509_free>;
using X509StorePtr = handles::CHandle<X509_STORE, X509_STORE_free>;
using X509StoreCtxPtr = handles::CHandle<X509_STORE_CTX, X509_STORE_CTX_free>;
using X509ExtensionPtr = handles::CHandle<X509_EXTENSION, X509_EXTENSION_free>;
using EvpPkeyPtr = handles::CHandle<EVP_PKEY, EVP_PKEY_free>;
using BignumPtr = handles::CHandle<BIGNUM, BN_free>;
using GeneralNamesPtr = handles::CHandle<GENERAL_NAMES, GENERAL_NAMES_free>;
using SslCtxPtr = handles::CHandle<SSL_CTX, SSL_CTX_free>;
using SslPtr = handles::CHandle<SSL, SSL_free>;

}  // namespace tplpush::pki
