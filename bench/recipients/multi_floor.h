#pragma once
// The floor of the batch calls: libcurl multi posting prepared bodies over a
// number of kept-alive connections, nothing else.
#include <string>
#include <vector>

namespace tplpush::bench {

// Posts every body to `url`; returns how many got a 200 answer with a
// "user_info_list". `opened` receives the connections opened.
int MultiPostBatches(const std::string& url, const std::vector<std::string>& bodies,
                     const std::string& caFile, int connections, long& opened);

}  // namespace tplpush::bench
