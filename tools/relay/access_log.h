// The relay's log: one line per answered request or closed connection,
//   2026-01-31T08:00:00Z 203.0.113.7 appid=wx0123456789abcdef token from cache
// holding only what the relay has parsed and checked: the time (UTC), the
// client address, the AppId when it has the AppId form (else "-") and the
// outcome. Never a request line, a query, a header or a body.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tplpush::relay {

// `appId` when it is "wx" and 16 hexadecimal digits, "-" otherwise.
std::string LoggedAppId(std::string_view appId);

// The log line for `outcome` (which the relay words itself), with its line break.
std::string LogLine(std::time_t time, std::string_view clientAddress, std::string_view appId,
                    std::string_view outcome);

// Writes LogLine for now to stderr in one write.
void WriteLog(std::string_view clientAddress, std::string_view appId, std::string_view outcome);

}  // namespace tplpush::relay
