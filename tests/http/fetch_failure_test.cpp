// The failure texts of HttpFetch, byte for byte as the status message has
// always carried them (GB18030), the failures after which the window is
// pumped, what a libcurl code says went wrong, and the request methods as
// they go out.
#include "http/fetch_failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "http/curl_fault.h"
#include "http/request_method.h"

namespace tplpush::http {
namespace {

TEST(FetchFailure, EachFailureHasItsOwnTextInProgramText) {
  const struct {
    FetchFailure failure;
    std::string text;
  } cases[] = {
      {FetchFailure::kNoHttpStack,
       "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!"},
      {FetchFailure::kBadUrl, "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kSession, "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kTimeouts, "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kConnection, "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kRequest, "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kCredentials, "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kCertificates,
       "\xBA\xF6\xC2\xD4\xB4\xED\xCE\xF3/\xD6\xA4\xCA\xE9\xB4\xED\xCE\xF3  \xCA\xA7\xB0\xDC\xA3\xA1"},
      {FetchFailure::kCookies,
       "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3"
       "Cookies\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kRedirects, "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kHeaders, "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kSend, "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!"},
      {FetchFailure::kNoResponse, "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!"},
      {FetchFailure::kRead, "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_string(c.failure), c.text) << c.text;
    EXPECT_EQ(&to_string(c.failure), &to_string(c.failure)) << "converted once: " << c.text;
  }
  EXPECT_EQ(to_string(static_cast<FetchFailure>(99)), to_string(FetchFailure::kNoHttpStack));
}

TEST(FetchFailure, TheWindowIsPumpedOnTheWayOutExceptAfterTheQuietSteps) {
  const std::set<FetchFailure> quiet = {FetchFailure::kCredentials, FetchFailure::kCertificates,
                                        FetchFailure::kCookies, FetchFailure::kRedirects,
                                        FetchFailure::kRead};
  for (int i = 0; i <= static_cast<int>(FetchFailure::kRead); ++i) {
    const auto failure = static_cast<FetchFailure>(i);
    EXPECT_EQ(PumpsMessages(failure), quiet.count(failure) == 0) << i;
  }
}

TEST(CurlFault, EachCodeInItsClassAndAnyOtherIsOther) {
  const struct {
    CurlFault fault;
    std::vector<CURLcode> codes;
  } classes[] = {
      {CurlFault::kNone, {CURLE_OK}},
      {CurlFault::kSetup, {CURLE_FAILED_INIT, CURLE_OUT_OF_MEMORY}},
      {CurlFault::kUrl, {CURLE_UNSUPPORTED_PROTOCOL, CURLE_URL_MALFORMAT}},
      {CurlFault::kTimedOut, {CURLE_OPERATION_TIMEDOUT}},
      {CurlFault::kNameNotResolved, {CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_RESOLVE_PROXY}},
      {CurlFault::kConnectFailed, {CURLE_COULDNT_CONNECT}},
      {CurlFault::kCertificate,
       {CURLE_PEER_FAILED_VERIFICATION, CURLE_SSL_CACERT_BADFILE, CURLE_SSL_ISSUER_ERROR,
        CURLE_SSL_PINNEDPUBKEYNOTMATCH}},
      {CurlFault::kTls,
       {CURLE_SSL_CONNECT_ERROR, CURLE_SSL_CIPHER, CURLE_SSL_CERTPROBLEM, CURLE_SSL_ENGINE_INITFAILED,
        CURLE_USE_SSL_FAILED}},
      {CurlFault::kWriteRefused, {CURLE_WRITE_ERROR, CURLE_FILESIZE_EXCEEDED}},
      {CurlFault::kOther, {CURLE_RECV_ERROR, CURLE_SEND_ERROR, CURLE_GOT_NOTHING, CURLE_TOO_MANY_REDIRECTS}},
  };
  for (const auto& c : classes)
    for (const CURLcode code : c.codes)
      EXPECT_EQ(FaultOf(code), c.fault) << code << " " << curl_easy_strerror(code);
}

TEST(RequestMethod, EachMethodHasItsVerbAndAnyOtherValueIsGet) {
  const struct {
    Method method;
    Method known;
    std::string name;
  } cases[] = {
      {Method::kGet, Method::kGet, "GET"},
      {Method::kPost, Method::kPost, "POST"},
      {Method::kHead, Method::kHead, "HEAD"},
      {Method::kPut, Method::kPut, "PUT"},
      {Method::kOptions, Method::kOptions, "OPTIONS"},
      {Method::kDelete, Method::kDelete, "DELETE"},
      {Method::kTrace, Method::kTrace, "TRACE"},
      {Method::kConnect, Method::kConnect, "CONNECT"},
      {static_cast<Method>(8), Method::kGet, "GET"},
      {static_cast<Method>(-1), Method::kGet, "GET"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KnownMethod(c.method), c.known) << c.name << " " << static_cast<int>(c.method);
    EXPECT_EQ(MethodName(c.method), c.name) << static_cast<int>(c.method);
  }
  static_assert(static_cast<int>(Method::kPost) == 1 && static_cast<int>(Method::kConnect) == 7);
}

}  // namespace
}  // namespace tplpush::http
