/*
 * Sorts libcurl result codes into the CurlFault classes through a chain of membership tests over
 * short code lists.
 */
#include "http/curl_fault.h"

#include <algorithm>
#include <initializer_list>

namespace tplpush::http {
namespace {

// Linear search of a short braced list.
bool OneOf(CURLcode code, std::initializer_list<CURLcode> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

// The lists do not overlap, so the order of the tests does not change the result. Any unlisted
// code, such as CURLE_RECV_ERROR or CURLE_GOT_NOTHING, falls to kOther.
CurlFault FaultOf(CURLcode code) {
  if (code == CURLE_OK) return CurlFault::kNone;
  if (OneOf(code, {CURLE_FAILED_INIT, CURLE_OUT_OF_MEMORY})) return CurlFault::kSetup;
  if (OneOf(code, {CURLE_UNSUPPORTED_PROTOCOL, CURLE_URL_MALFORMAT})) return CurlFault::kUrl;
  if (code == CURLE_OPERATION_TIMEDOUT) return CurlFault::kTimedOut;
  if (OneOf(code, {CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY}))
    return CurlFault::kNameNotResolved;
  if (code == CURLE_COULDNT_CONNECT) return CurlFault::kConnectFailed;
  if (OneOf(code, {CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_CACERT_BADFILE, CURLE_SSL_ISSUER_ERROR,
                   CURLE_SSL_PINNEDPUBKEYNOTMATCH}))
    return CurlFault::kCertificate;
  if (OneOf(code, {CURLE_SSL_CONNECT_ERROR, CURLE_SSL_CIPHER, CURLE_SSL_CERTPROBLEM,
                   CURLE_SSL_ENGINE_INITFAILED, CURLE_USE_SSL_FAILED}))
    return CurlFault::kTls;
  if (OneOf(code, {CURLE_WRITE_ERROR, CURLE_FILESIZE_EXCEEDED})) return CurlFault::kWriteRefused;
  return CurlFault::kOther;
}

}  // namespace tplpush::http
