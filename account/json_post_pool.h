#pragma once
// What the parallel engines (the push and the follower details) share: a
// multi handle limited to a fixed number of kept-alive connections, and easy
// handles that POST JSON and append the reply to a string.
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "http/curl_handles.h"
#include "text/types.h"

namespace tplpush::account {

// A multi handle that opens at most `connections` connections and keeps
// them all open between transfers; false when libcurl has no handle to give.
bool OpenConnectionPool(http::CurlMulti& multi, long connections);

// The header list of a JSON POST: the UTF-8 content type and nothing libcurl
// would add of its own.
bool JsonPostHeaders(http::CurlHeaderList& headers);

// An easy handle that POSTs with `headers` (the body is set per transfer),
// trusts the system store plus `caFile`, goes through no proxy, follows no
// redirect, gives up after `deadline` (connecting, after at most 15 s) and
// appends every reply byte to `*reply`.
bool SetUpJsonPost(CURL* easy, const Text& caFile, curl_slist* headers, std::chrono::milliseconds deadline,
                   std::string* reply);

}  // namespace tplpush::account
