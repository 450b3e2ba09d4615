#pragma once
// The floor of the programs' concurrent JSON posts: libcurl multi posting
// prepared bodies over a number of kept-alive connections, nothing else.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct curl_slist;

namespace tplpush::bench {

// libcurl's write callback of the floors: appends what came to the
// std::string that CURLOPT_WRITEDATA points at.
std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* target);

// The floors' headers for a JSON post: its Content-Type, and no
// "Expect: 100-continue" (libcurl adds it to bodies over 1 KiB and waits for
// the server's go-ahead; the programs never send it).
curl_slist* JsonPostHeaders();

// Whether an answer (HTTP status, body) counts as accepted.
using AnswerCheck = std::function<bool(long status, const std::string& reply)>;

// Posts every one of `bodies` to `url` with at most `connections` in flight
// over as many kept-alive connections, trusting `caFile` for HTTPS (empty:
// the system store). Returns how many answers `accepted` took; adds the
// connections opened to `opened`.
int MultiPostJson(const std::string& url, const std::vector<std::string>& bodies, const std::string& caFile,
                  int connections, long& opened, const AnswerCheck& accepted);

}  // namespace tplpush::bench
