#pragma once
// HttpFetchObject: one HTTP or HTTPS request on the calling thread, run on a
// request object, returning the response body as bytes.
//
// Calls that bring no request object share one for the whole process, so
// that a series of requests to one server (a push to many followers) keeps
// its connection and TLS session instead of shaking hands again each time.
// Certificates and host names are always verified. A request that fails in
// any way gives empty bytes, empty response headers and status 0. The call
// delivers none of the window's messages; while it waits for the network the
// window only repaints (see PumpPaint in message_pump.h). No call outlasts
// its deadline.
#include <chrono>
#include <optional>
#include <string>

#include "http/request_deadline.h"
#include "http/request_failure.h"
#include "http/request_method.h"
#include "http/request_object.h"
#include "text/types.h"

namespace tplpush::http {

// The optional arguments. Left out, a text or body counts as empty, a number
// as 0 and a flag as false, except where a default is noted. Out-arguments
// are the caller's variables; nullptr throws the value away.
struct HttpFetchObjectOptions {
  Method method = Method::kGet;  // a value that is none of the eight is sent as GET
  Text bodyText{};               // sent UTF-8 encoded when bodyBytes is empty
  Text* cookies =
      nullptr;  // in/out, supplied when not null (even empty): the Cookie header; receives the merged string
  Text* responseCookies = nullptr;  // out: the cookies the answer sets (merged, when merging applies)
  Text requestHeaders{};            // extra header lines joined by CR LF
  Text* responseHeaders = nullptr;  // out: the answer's header lines, each ending in CR LF
  int* status = nullptr;            // out: the HTTP status code, 0 without an answer
  bool noRedirects = false;         // true: redirects are not followed
  Bytes bodyBytes{};                // sent instead of bodyText when not empty
  Text proxy{};                     // proxy "host:port"; empty: none
  int timeout = 0;                  // seconds per phase; -1: the object's own; other values below 1: 15
  Text proxyUser{};                 // credentials, used with a proxy only
  Text proxyPassword{};
  int credentialsTarget = 1;                   // 1: the proxy; 0: the server; others: neither
  HttpRequestObject* requestObject = nullptr;  // the object to run on; null: the shared one
  std::optional<bool> mergeCookies{};          // default true: merge the answer's cookies into `cookies`
  std::optional<bool> defaultHeaders{};        // default true: add the default lines the header text lacks
  std::optional<bool> normalizeHeaderNames{};  // default true: re-case the header names
  std::string extraCaFile{};  // PEM bundle of CAs trusted besides the system store; empty: none
  std::chrono::milliseconds deadline = kDefaultRequestDeadline;  // the whole call
  RequestFailure* failure = nullptr;               // out: why no complete answer came; kNone when one did
  std::chrono::microseconds* roundTrip = nullptr;  // out: TransferResult::roundTrip of the call
};

Bytes HttpFetchObject(const Text& url, const HttpFetchObjectOptions& options = {});

}  // namespace tplpush::http
