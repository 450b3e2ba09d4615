#pragma once
// Where each failure of HttpFetch can arise on libcurl, and whether the
// window's messages are processed on the way out.
//
// HttpFetch walks its set-up steps in the order of this table; the first one
// that fails ends the call with its text (to_string) in the status message
// (except kRead, after which the call goes on with the bytes read so far).
#include <string_view>

#include "http/fetch_failure.h"

namespace tplpush::http {

struct FetchFailureStep {
  FetchFailure failure;
  bool pumpsMessages;  // the window's messages are processed on the way out
  std::string_view where;
};

inline constexpr FetchFailureStep kFetchFailureSteps[] = {
    {FetchFailure::kNoHttpStack, true, "curl_version_info: the libcurl in use offers neither HTTP nor HTTPS"},
    {FetchFailure::kBadUrl, true,
     "curl_url: the URL does not parse, has no host, or its scheme is not http or https"},
    {FetchFailure::kSession, true,
     "curl_easy_init, the protocol limits, the proxy (CURLOPT_PROXY) or the transfer callbacks"},
    {FetchFailure::kTimeouts, true,
     "CURLOPT_CONNECTTIMEOUT_MS (the idle limit of sending and receiving is kept by the call)"},
    {FetchFailure::kConnection, true,
     "CURLOPT_URL (host and port), HTTP/1.1 and the one-connection-per-call options"},
    {FetchFailure::kRequest, true,
     "the method: CURLOPT_HTTPGET, CURLOPT_POST, CURLOPT_NOBODY or CURLOPT_CUSTOMREQUEST"},
    {FetchFailure::kCredentials, false,
     "CURLOPT_USERNAME/PASSWORD/HTTPAUTH or CURLOPT_PROXYUSERNAME/PROXYPASSWORD/PROXYAUTH"},
    {FetchFailure::kCertificates, false,
     "certificate checking: CURLOPT_SSL_VERIFYPEER/VERIFYHOST on, the extra CA bundle (CURLOPT_CAINFO, "
     "CURLOPT_SSL_CTX_FUNCTION)"},
    {FetchFailure::kCookies, false,
     "never: libcurl keeps no cookie store unless given one, and none is given; cookies travel only in the "
     "Cookie line"},
    {FetchFailure::kRedirects, false,
     "CURLOPT_FOLLOWLOCATION, CURLOPT_MAXREDIRS, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_UNRESTRICTED_AUTH"},
    {FetchFailure::kHeaders, true,
     "a header line that is no 'Name: value' line or holds a control byte; curl_slist_append; "
     "CURLOPT_HTTPHEADER"},
    {FetchFailure::kSend, true,
     "the body options; name resolution, connecting, proxy tunnel, TLS handshake or certificate check, "
     "sending the request, or one of them running past its time"},
    {FetchFailure::kNoResponse, true,
     "the request went out but no complete status line and headers of a final response came back: "
     "nothing arrived in time, the connection closed first, the reply was no HTTP, or a redirect "
     "could not be followed"},
    {FetchFailure::kRead, false,
     "the body broke off or stalled after the headers; the bytes read so far are kept"},
};

constexpr const FetchFailureStep& FetchFailureStepOf(FetchFailure failure) {
  for (const FetchFailureStep& entry : kFetchFailureSteps)
    if (entry.failure == failure) return entry;
  return kFetchFailureSteps[0];
}

}  // namespace tplpush::http
