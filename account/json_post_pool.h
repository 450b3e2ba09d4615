#pragma once
// What the parallel engines (the push and the follower details) share: a
// multi handle limited to a fixed number of kept-alive connections, and easy
// handles that POST JSON and append the reply to a string.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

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

// The transfers of one parallel run: the connection pool, the JSON POST
// header list and a fixed set of slots, each holding an easy handle `easy`
// and idle or in flight.
template <typename Slot>
struct JsonPostSlots {
  http::CurlMulti multi;
  http::CurlHeaderList headers;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> idle;  // the last one is taken first

  // Opens the pool for `connections` connections with the header list, and
  // makes that many slots, each set up by `setUp(Slot&)` and idle in the
  // order made; false as soon as a step fails.
  template <typename SetUp>
  bool Open(long connections, SetUp setUp) {
    if (!OpenConnectionPool(multi, connections) || !JsonPostHeaders(headers)) return false;
    for (long i = 0; i < connections; ++i) {
      auto slot = std::make_unique<Slot>();
      if (!setUp(*slot)) return false;
      idle.push_back(slot.get());
      slots.push_back(std::move(slot));
    }
    return true;
  }

  bool IsIdle(const Slot& slot) const { return std::find(idle.begin(), idle.end(), &slot) != idle.end(); }
};

}  // namespace tplpush::account
