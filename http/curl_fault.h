#pragma once
// What a libcurl result code says went wrong, in the classes that the
// request routines and the token relay tell apart; each maps them onto its
// own failures.
#include <curl/curl.h>

namespace tplpush::http {

enum class CurlFault {
  kNone,             // CURLE_OK
  kSetup,            // the handle or its memory could not be had
  kUrl,              // the URL does not parse or names a scheme libcurl does not speak
  kTimedOut,         // a time limit set on the transfer ran out
  kNameNotResolved,  // the host name (or the proxy's) did not resolve
  kConnectFailed,    // no connection to the host
  kCertificate,      // the peer's certificate did not pass the check
  kTls,              // the secure connection could not be set up otherwise
  kWriteRefused,     // the body was refused by the write callback or a size limit
  kOther,            // the connection failed during the exchange, or anything else
};

CurlFault FaultOf(CURLcode code);

}  // namespace tplpush::http
