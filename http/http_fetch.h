#pragma once
// HttpFetch: one HTTP or HTTPS request on the calling thread, returning the
// response body as text.
//
// Each call has its own connection (none is kept for a later call), sends
// the composed header lines, reads the whole body and hands the answer to
// CollectResponse. Failures leave a numbered text in the status message and
// give an empty result, except a body that breaks off, whose bytes so far
// are still returned. Certificates and host names are always verified.
// The window's messages are processed at fixed points (see message_pump.h),
// so a handler may run inside a call; while the call waits for the network
// the window only repaints. No call outlasts its deadline.
#include <chrono>
#include <optional>
#include <string>

#include "http/request_deadline.h"
#include "http/request_failure.h"
#include "http/request_method.h"
#include "text/types.h"

namespace tplpush::http {

// The optional arguments. Left out, a text or body counts as empty, a number
// as 0 and a flag as false, except the three std::optional flags, which count
// as true, and those with another default shown. Out-arguments are the caller's variables; nullptr throws the
// value away.
struct HttpFetchOptions {
  Method method = Method::kGet;     // a value that is none of the eight is sent as GET
  Text bodyText{};                  // sent as its bytes when bodyBytes is empty
  Text* cookies = nullptr;          // in/out: cookie string for the Cookie line; receives the merged string
  Text* responseCookies = nullptr;  // out: the cookies the answer sets
  Text requestHeaders{};            // extra header lines joined by CR LF
  Text* responseHeaders = nullptr;  // out: the answer's status line and header lines
  bool noRedirects = false;         // true: a redirect is returned, not followed
  Text user{};                      // Basic authentication with the server
  Text password{};
  Text proxy{};      // proxy "host:port"; empty: direct connection
  Text proxyUser{};  // Basic authentication with the proxy
  Text proxyPassword{};
  int timeout = 0;                             // seconds per phase; below 1: 30
  Text* redirectLocation = nullptr;            // out: the answer's Location value
  Text* statusMessage = nullptr;               // out: "200 OK" and the like, or the failure text
  Bytes* responseBody = nullptr;               // out: the raw body
  std::optional<bool> mergeCookies{};          // merge the answer's cookies into `cookies`
  std::optional<bool> defaultHeaders{};        // add the default lines the header text lacks
  Bytes bodyBytes{};                           // sent instead of bodyText when not empty
  std::optional<bool> normalizeHeaderNames{};  // re-case the header names
  std::string extraCaFile{};  // PEM bundle of CAs trusted besides the system store; empty: none
  std::chrono::milliseconds deadline = kDefaultRequestDeadline;  // the whole call
  RequestFailure* failure = nullptr;               // out: why no complete answer came; kNone when one did
  std::chrono::microseconds* roundTrip = nullptr;  // out: TransferResult::roundTrip of the call
};

Text HttpFetch(const Text& url, const HttpFetchOptions& options = {});

}  // namespace tplpush::http
