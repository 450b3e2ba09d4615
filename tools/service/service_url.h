#pragma once
// The address a helper server answers on, and the line that announces it.
#include <ostream>
#include <string>

namespace tplpush::tools {

// "http://HOST:PORT" or "https://HOST:PORT", an IPv6 HOST in brackets.
std::string ServiceUrl(const std::string& host, int port, bool tls);

// Writes "listening on URL" and flushes: the first line on standard output,
// which scripts and tests wait for before they talk to the server.
void AnnounceListening(std::ostream& out, const std::string& url);

}  // namespace tplpush::tools
