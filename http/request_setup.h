#pragma once
// Set-up steps that both request routines give a libcurl handle.
#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

#include "http/curl_handles.h"
#include "http/request_method.h"

namespace tplpush::http {

// Whether a request sends a body (and so a Content-Length): whenever it has
// one, and a POST or PUT always, with 0 bytes when empty. A HEAD never does.
// `method` is one of the eight (see KnownMethod).
bool CarriesBody(Method method, std::size_t bodySize);

// The verb of `method` (one of the eight); `carriesBody` as CarriesBody said.
CURLcode ApplyMethod(CURL* easy, Method method, bool carriesBody);

// The body bytes; `body` must outlive the transfer.
CURLcode ApplyBody(CURL* easy, const std::string& body);

// What holds for every request: HTTP/1.1 over http or https only, the body
// as it comes (no decompression), header lists kept apart for the server
// (CURLOPT_HTTPHEADER) and a proxy (CURLOPT_PROXYHEADER).
CURLcode ApplyProtocolLimits(CURL* easy);

// Redirects followed or not; when followed, at most 10, only to http and
// https URLs, and no credentials (nor a Cookie or Authorization line of the
// caller's) go to another host, port or scheme than the first one.
CURLcode ApplyRedirects(CURL* easy, bool followRedirects);

// Adds one request header line "Name: value" as it should go out. libcurl
// takes "Name:" with no value as "do not send Name", so an empty value goes
// in libcurl's "Name;" form. False when the line has no name before a ":" or
// holds a CR, LF or 0 byte, or libcurl could not take it.
bool AddHeaderLine(CurlHeaderList& list, std::string_view line);

// Keeps libcurl from adding header lines of its own that the request did not
// compose: Accept, Expect, a form Content-Type for bodies, Proxy-Connection.
// `names` are the names of the lines already in the list.
bool SuppressOwnHeaders(CurlHeaderList& list, const std::vector<std::string>& names);

}  // namespace tplpush::http
